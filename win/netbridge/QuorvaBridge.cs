// The managed half of the bridge library: the work that is simpler, or only safe, in managed
// code. Every routine is static and is called by the native half through the embedding API;
// exceptions are left to the caller, which catches them at the invoke.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Text;

namespace Quorva {

public static class Bridge {
    // The assembly list of a comma-separated list text: each entry a file name (an absolute
    // path loads that file; any other name the assembly of that name from the runtime's own
    // folders). Entries that do not load are left out.
    public static Assembly[] Assemblies(string list) {
        var found = new List<Assembly>();
        foreach (string raw in list.Split(',')) {
            string entry = raw.Trim();
            if (entry.Length == 0) continue;
            Assembly a = LoadOne(entry);
            if (a != null && !found.Contains(a)) found.Add(a);
        }
        return found.ToArray();
    }

    static Assembly LoadOne(string entry) {
        try {
            if (Path.IsPathRooted(entry)) return Assembly.LoadFrom(entry);
            string name = entry.EndsWith(".dll", StringComparison.OrdinalIgnoreCase)
                ? entry.Substring(0, entry.Length - 4) : entry;
            if (string.Equals(name, "mscorlib", StringComparison.OrdinalIgnoreCase))
                return typeof(object).Assembly;
#pragma warning disable 618
            return Assembly.LoadWithPartialName(name);
#pragma warning restore 618
        } catch (Exception) {
            return null;
        }
    }

    // The managed routines take their objects as object and cast them: the native half cannot
    // check the types of what it passes, and a wrong one must be an exception.
    public static Type FindType(object list, string name) {
        foreach (Assembly a in (Assembly[])list) {
            Type t = a.GetType(name, false);
            if (t != null) return t;
        }
        return null;
    }

    public static bool IsNamespace(object list, string name) {
        string prefix = name + ".";
        foreach (Assembly a in (Assembly[])list) {
            Type[] types;
            try { types = a.GetTypes(); } catch (ReflectionTypeLoadException e) { types = e.Types; }
            foreach (Type t in types) {
                if (t == null || t.Namespace == null) continue;
                if (t.Namespace == name || t.Namespace.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            }
        }
        return false;
    }

    // A new instance of the named class with the constructor arguments; the exception of a
    // failing constructor is its own, not the reflection layer's wrapper.
    public static object New(object list, string name, object[] args) {
        Type t = FindType(list, name);
        if (t == null) throw new TypeLoadException("Type not found: " + name);
        try {
            return Activator.CreateInstance(t, args);
        } catch (TargetInvocationException e) {
            if (e.InnerException != null) throw e.InnerException;
            throw;
        }
    }

    // Bit 1 a sealed type; bit 0 a class the class layer may derive from.
    public static int TypeFlags(object type) {
        Type t = (Type)type;
        int flags = t.IsSealed ? 2 : 0;
        if (t.IsClass && !t.IsSealed && (t.IsPublic || t.IsNestedPublic)) flags |= 1;
        return flags;
    }

    public static string Display(object o) { return o == null ? "" : o.ToString() ?? ""; }

    public static string TypeName(object o) {
        if (o == null) return "NULL";
        Type t = o as Type ?? o.GetType();
        return t.FullName ?? t.Name;
    }

    // The message of an exception, made here: native code must not format exception objects.
    public static string ExceptionText(object o) {
        Exception e = o as Exception;
        if (e == null) return Display(o);
        return e.Message ?? e.GetType().FullName;
    }

    public static bool Same(object a, object b) { return ReferenceEquals(a, b); }

    // Public member names, each once, in ordinal order: selection bit 4 properties, 8 methods
    // (accessors left out), 256 events. Of a type object (statics set) its static members,
    // inherited ones included; of an instance its instance members.
    public static string[] MemberNames(object o, int selection, bool statics) {
        if (o == null) return new string[0];
        Type t = statics && o is Type ? (Type)o : o.GetType();
        BindingFlags flags = BindingFlags.Public |
            (statics ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
        var names = new SortedSet<string>(StringComparer.Ordinal);
        if ((selection & 4) != 0)
            foreach (PropertyInfo p in t.GetProperties(flags)) names.Add(p.Name);
        if ((selection & 8) != 0)
            foreach (MethodInfo m in t.GetMethods(flags))
                if (!m.IsSpecialName) names.Add(m.Name);
        if ((selection & 256) != 0)
            foreach (EventInfo e in t.GetEvents(flags)) names.Add(e.Name);
        var result = new string[names.Count];
        names.CopyTo(result);
        return result;
    }

    public static object Enumerator(object o) {
        IEnumerable e = o as IEnumerable;
        return e == null ? null : e.GetEnumerator();
    }

    // The next item as a one-item array, or null at the end.
    public static object[] Next(object enumerator) {
        IEnumerator e = (IEnumerator)enumerator;
        return e.MoveNext() ? new object[] { e.Current } : null;
    }

    public static object[] Items(object o) {
        IEnumerable e = o as IEnumerable;
        if (e == null) return null;
        var items = new List<object>();
        foreach (object x in e) items.Add(x);
        return items.ToArray();
    }

    public static object ParseDecimal(string text) {
        return decimal.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    public static string DecimalText(object d) {
        return ((decimal)d).ToString(CultureInfo.InvariantCulture);
    }

    public static object DomainObject() { return AppDomain.CurrentDomain; }
}

}
