// A separate .NET program that loads an assembly the interpreter exported to a file and calls
// one of its methods: the type's and method's signature, what the bridge's start of the
// interpreter answers here, then the call's result or the kind of exception it ended with.
// A collection runs between the start and the call: it must not wait for the interpreter's
// idle thread.
using System;
using System.Reflection;

public static class LoadExport {
    public static int Main(string[] args) {
        Assembly a = Assembly.LoadFrom(args[0]);
        Type t = a.GetType(args[1], true);
        MethodInfo m = t.GetMethod(args[2]);
        Console.WriteLine(t.FullName + ": " + m);
        Console.WriteLine("Start: " + Quorva.Bridge.StartInterpreter());
        GC.Collect();
        GC.WaitForPendingFinalizers();
        try {
            // The constructor asks the interpreter for the instance's APL object already.
            Console.WriteLine(m.Invoke(Activator.CreateInstance(t), new object[] { 2, 3 }));
        } catch (TargetInvocationException e) {
            Console.WriteLine(e.InnerException.GetType().FullName);
        }
        return 0;
    }
}
