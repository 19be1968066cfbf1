// Types the bridge library's tests create and call.
using System;
using System.Collections.Generic;
using System.Linq;

namespace NetTest {

public class Point {
    public int X { get; set; }
    public string Name { get; set; }
    public event EventHandler Moved;
    public event EventHandler Renamed;
    public Point(int x, string name) { X = x; Name = name; }
    public Point(int x) : this(x, "p") {}
    public void Move(int by) { X += by; if (Moved != null) Moved(this, EventArgs.Empty); }
    public void Move(double by) { Move((int)by); }
    public void Rename(string s) { Name = s; if (Renamed != null) Renamed(this, EventArgs.Empty); }
    public override string ToString() { return Name + "@" + X; }
}

// Its display fails inside managed code; so does its constructor when given no text.
public sealed class Faulty {
    public Faulty(string s) { int n = s.Length; if (n < 0) throw new Exception(); }
    public override string ToString() { string s = null; return s.Trim(); }
}

public static class Make {
    public static List<int> Ints() { return new List<int> { 3, 1, 4 }; }
}

}

namespace NetTest {

// The baseline of the display benchmark: the same ToString calls made from managed code.
public class DisplayLoop {
    public DisplayLoop(object o, int n) { for (int i = 0; i < n; i++) o.ToString(); }
}

}

namespace NetTest {

// What a call received: the number of arguments and each one's type.
public static class Probe {
    public static string Got(params object[] a) {
        var s = new System.Text.StringBuilder(a.Length.ToString());
        foreach (object x in a) s.Append(" ").Append(x == null ? "null" : x.GetType().Name);
        return s.ToString();
    }
    public static double Half(double x) { return x / 2; }
    public static int Half(int x) { return x / 2; }
    // Which overload the value chose.
    public static string Kind(int x) { return "Int32"; }
    public static string Kind(long x) { return "Int64"; }
    public static string Kind(double x) { return "Double"; }
    public static string Kind(bool x) { return "Boolean"; }
    public static string Kind(char x) { return "Char"; }
    public static string Kind(string x) { return "String"; }
    // The sum of a Double array.
    public static double Total(double[] xs) { double t = 0; foreach (double x in xs) t += x; return t; }
    // Each item divided by d (a NaN or an infinity where the division gives one).
    public static double[] Over(double[] xs, double d) { var r = new double[xs.Length]; for (int i = 0; i < xs.Length; i++) r[i] = xs[i] / d; return r; }
    // A method that throws an exception of its own with the message given.
    public static int Fail(string message) { throw new InvalidOperationException(message); }
}

// A field, a method of one integer argument, and disposal counted.
public class Counter : IDisposable {
    public static int Disposed;
    public int Value;
    public int Level { get { return Value; } }
    public int Inc(int by) { Value += by; return Value; }
    public void Dispose() { Disposed++; }
}

// An interface exported APL classes implement.
public interface IAdder {
    int Add(int a, int b);
}

// Events whose handlers record what they were given.
public class Notifier {
    public delegate void NamedHandler(string name, int n);
    public event EventHandler Changed;
    public event NamedHandler Named;
    public string Last = "";
    public Notifier() {
        Changed += (s, e) => Last = "Changed by " + (s == this ? "me" : "other");
        Named += (name, n) => Last = name + " " + n;
    }
    public void Touch() { if (Changed != null) Changed(this, EventArgs.Empty); }
    // A thread of its own raises Named once for each of 1 to times, while the caller goes on.
    public void NameOnThread(string name, int times) {
        var th = new System.Threading.Thread(() => {
            for (int i = 1; i <= times; i++) if (Named != null) Named(name, i);
        });
        th.IsBackground = true;
        th.Start();
    }
}

// A DataTable with an integer and a text column.
public class Tables : System.Data.DataTable {
    public Tables() {
        Columns.Add("n", typeof(int));
        Columns.Add("s", typeof(string));
    }
}

// Types the interpreter exported, reached by name (in the assembly built last): an instance
// (for a method that is not static) made and the method called, as a program built against
// the assembly would.
public class Background {
    public object[] Results;
    public string Failure = "";
    volatile bool done;
    public bool Done { get { return done; } }
    public Background(object target, System.Reflection.MethodInfo m, Array items) {
        Results = new object[items.Length];
        var th = new System.Threading.Thread(() => {
            try {
                for (int i = 0; i < items.Length; i++) Results[i] = m.Invoke(target, new[] { items.GetValue(i) });
            } catch (Exception e) {
                Failure = (e.InnerException ?? e).Message;
            }
            done = true;
        });
        th.IsBackground = true;
        th.Start();
    }
}

// An instance of a type made and called on threads of their own (so that no stack of a
// running thread keeps a stale pointer to it), held in a field until Drop lets it go and has
// the runtime collect.
public class Holder {
    object target;
    public Holder(Type t) { OnThread(() => { target = Activator.CreateInstance(t); }); }
    public object Call(string method, object argument) {
        object r = null;
        OnThread(() => { r = target.GetType().GetMethod(method).Invoke(target, new[] { argument }); });
        return r;
    }
    public void Drop() {
        target = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }
    static void OnThread(Action a) {
        Exception failed = null;
        var th = new System.Threading.Thread(() => {
            try { a(); } catch (System.Reflection.TargetInvocationException e) { failed = e.InnerException ?? e; }
        });
        th.Start();
        th.Join();
        if (failed != null) throw failed;
    }
}

public static class Exported {
    public static Holder Hold(string type) { return new Holder(Named(type)); }

    static Type Named(string type) {
        System.Reflection.Assembly[] all = AppDomain.CurrentDomain.GetAssemblies();
        for (int i = all.Length - 1; i >= 0; i--) {
            Type t = all[i].GetType(type, false);
            if (t != null) return t;
        }
        throw new TypeLoadException("Type not found: " + type);
    }

    public static object Call(string type, string method, object arguments) {
        var items = arguments as Array;
        var args = new object[items == null ? 1 : items.Length];
        if (items == null) args[0] = arguments;
        else for (int i = 0; i < items.Length; i++) args[i] = items.GetValue(i);
        Type t = Named(type);
        System.Reflection.MethodInfo m = t.GetMethod(method);
        if (m == null) throw new MissingMethodException(type, method);
        object target = m.IsStatic ? null : Activator.CreateInstance(t);
        try {
            return m.Invoke(target, args);
        } catch (System.Reflection.TargetInvocationException e) {
            throw e.InnerException ?? e;
        }
    }

    // An instance made with the constructor that takes one integer, then the method called
    // with the argument: its answer.
    public static object Made(string type, string method, int start, int argument) {
        Type t = Named(type);
        try {
            object target = Activator.CreateInstance(t, new object[] { start });
            return t.GetMethod(method).Invoke(target, new object[] { argument });
        } catch (System.Reflection.TargetInvocationException e) {
            throw e.InnerException ?? e;
        }
    }

    // The value of the property of a new instance, and its value after it was set to value.
    public static object[] Prop(string type, string name, int value) {
        Type t = Named(type);
        object target = Activator.CreateInstance(t);
        System.Reflection.PropertyInfo p = t.GetProperty(name);
        object before = p.GetValue(target, null);
        p.SetValue(target, value, null);
        return new object[] { before, p.GetValue(target, null) };
    }

    // The type's public fields: name, ":" and the field's type, one per item.
    public static string[] Fields(string type) {
        System.Reflection.FieldInfo[] fs = Named(type).GetFields();
        var r = new string[fs.Length];
        for (int i = 0; i < fs.Length; i++) r[i] = fs[i].Name + ":" + fs[i].FieldType.FullName;
        return r;
    }

    // A box and a cell, of two exported types whose signatures name each other: what the
    // box's Open(cell) answers, whether its Same(cell) gives the cell back, whether Open's
    // parameter type is the cell's type, and what the cell's Into(box) answers.
    public static object[] Linked(string box, string cell) {
        Type b = Named(box), c = Named(cell);
        object bo = Activator.CreateInstance(b), co = Activator.CreateInstance(c);
        try {
            object opened = b.GetMethod("Open").Invoke(bo, new[] { co });
            object same = b.GetMethod("Same").Invoke(bo, new[] { co });
            object into = c.GetMethod("Into").Invoke(co, new[] { bo });
            return new object[] { opened, same == co ? 1 : 0,
                                  b.GetMethod("Open").GetParameters()[0].ParameterType == c ? 1 : 0, into };
        } catch (System.Reflection.TargetInvocationException e) {
            throw e.InnerException ?? e;
        }
    }

    // The full name of the type's base type.
    public static string BaseOf(string type) { return Named(type).BaseType.FullName; }

    // The threads of this process.
    static int TaskCount() { return System.IO.Directory.GetDirectories("/proc/self/task").Length; }

    // The interpreter started through the bridge twice (it runs already: both answer 1 and no
    // thread is made), then one instance of the type, its method called with each argument
    // from a .NET thread of its own, one thread after the other: each call's answer, whether
    // the threads were two and neither the caller's, the two starts' answers and whether the
    // process had as many threads after the starts as before.
    public static object[] Threads(string type, string method, object arguments) {
        int before = TaskCount();
        int[] starts = { Quorva.Bridge.StartInterpreter(), Quorva.Bridge.StartInterpreter() };
        int same = TaskCount() == before ? 1 : 0;
        Type t = Named(type);
        object target = Activator.CreateInstance(t);
        System.Reflection.MethodInfo m = t.GetMethod(method);
        var items = (Array)arguments;
        var r = new object[items.Length];
        var ids = new List<int>();
        for (int i = 0; i < items.Length; i++) {
            int k = i;
            Exception failed = null;
            var th = new System.Threading.Thread(() => {
                ids.Add(System.Threading.Thread.CurrentThread.ManagedThreadId);
                try { r[k] = m.Invoke(target, new[] { items.GetValue(k) }); }
                catch (System.Reflection.TargetInvocationException e) { failed = e.InnerException ?? e; }
            });
            th.Start();
            th.Join();
            if (failed != null) throw failed;
        }
        int self = System.Threading.Thread.CurrentThread.ManagedThreadId;
        return new object[] { r, ids.Distinct().Count() == ids.Count && !ids.Contains(self) ? 1 : 0, starts, same };
    }

    // A .NET thread of its own calls the method of a new instance once for each argument,
    // while the caller goes on: the answers come in Results, in order, once Done.
    public static Background Background(string type, string method, object arguments) {
        Type t = Named(type);
        return new Background(Activator.CreateInstance(t), t.GetMethod(method), (Array)arguments);
    }

    // A new instance of the type called through the interface it implements.
    public static int ViaAdder(string type, int a, int b) {
        return ((IAdder)Activator.CreateInstance(Named(type))).Add(a, b);
    }

    // A new instance of the type with a handler on its event, then the method called with each
    // argument: what the handler was given each time, the sender shown as "me" when it was the
    // instance.
    public static string Heard(string type, string name, string method, object arguments) {
        Type t = Named(type);
        object target = Activator.CreateInstance(t);
        var heard = new List<string>();
        Quorva.AplEventHandler h = (sender, data) => heard.Add((sender == target ? "me:" : "other:") + data);
        t.GetEvent(name).AddEventHandler(target, h);
        try {
            foreach (object a in (Array)arguments) t.GetMethod(method).Invoke(target, new[] { a });
        } catch (System.Reflection.TargetInvocationException e) {
            throw e.InnerException ?? e;
        }
        t.GetEvent(name).RemoveEventHandler(target, h);
        return string.Join(" ", heard);
    }

    // One instance of the type and n calls of the method with (i, 1): the last answer.
    public static object Loop(string type, string method, int n) {
        Type t = Named(type);
        System.Reflection.MethodInfo m = t.GetMethod(method);
        object target = Activator.CreateInstance(t);
        object r = null;
        for (int i = 0; i < n; i++) r = m.Invoke(target, new object[] { i, 1 });
        return r;
    }

    // Two instances of the type, the method called on the first, the second and the first
    // again with the three arguments: what each call answered.
    public static object[] Pair(string type, string method, object arguments) {
        var items = (Array)arguments;
        Type t = Named(type);
        System.Reflection.MethodInfo m = t.GetMethod(method);
        if (m == null) throw new MissingMethodException(type, method);
        object[] targets = { Activator.CreateInstance(t), Activator.CreateInstance(t) };
        var r = new object[3];
        try {
            for (int i = 0; i < 3; i++) r[i] = m.Invoke(targets[i % 2], new object[] { items.GetValue(i) });
        } catch (System.Reflection.TargetInvocationException e) {
            throw e.InnerException ?? e;
        }
        return r;
    }
}

}

namespace NetTest {

// The baselines of the member benchmarks: the same calls and reads made from managed code.
public class MemberLoop {
    // What: 0 calls Inc, 1 reads the field Value, 2 the property Level.
    public MemberLoop(Counter c, int n, int what) {
        int s = 0;
        for (int i = 0; i < n; i++) s += what == 1 ? c.Value : what == 2 ? c.Level : c.Inc(1);
        c.Value = s;
    }
}

}

namespace NetTest {

// A list read and written through its indexer (the default member Item, with one index or two).
public class Slots {
    int[] items = { 10, 20, 30, 40 };
    public int this[int i] { get { return items[i]; } set { items[i] = value; } }
    public int Count { get { return items.Length; } }
    public int this[int i, int j] { get { return 10 * i + j; } }
}

}

namespace NetTest {

// The baseline of the DataTable benchmark: the rows written and read back in managed code.
public class TableLoop {
    public TableLoop(System.Data.DataTable t, int n) {
        t.Rows.Clear();
        int cols = t.Columns.Count;
        var row = new object[cols];
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < cols; j++) row[j] = i * cols + j + 1;
            t.Rows.Add(row);
        }
        long s = 0;
        foreach (System.Data.DataRow r in t.Rows)
            for (int j = 0; j < cols; j++) s += (int)r[j];
        if (s < 0) throw new InvalidOperationException();
    }
}

}

namespace NetTest {

// A base class whose constructors record what they were given, and a class derived from it as
// an exported type's instance is: a base constructor run again on an existing object.
public class Based {
    public string Made = "none";
    public Based() {}
    public Based(int n) { Made = "int " + n; }
    public Based(string s, int n) { Made = s + " " + n; }
}
public class FromBased : Based {}

}
