// A separate .NET program that loads an assembly the interpreter exported to a file and calls
// its methods on one instance: the type's and the first method's signature, what the bridge's
// start of the interpreter answers here, then for each method named (one or more) the call's
// result or the exception it ended with, what a second start answers, and a last line once the
// program goes on to its end.
// A collection runs between the start and the calls: it must not wait for the interpreter's
// idle thread.
using System;
using System.Reflection;

public static class LoadExport {
    public static int Main(string[] args) {
        Assembly a = Assembly.LoadFrom(args[0]);
        Type t = a.GetType(args[1], true);
        Console.WriteLine(t.FullName + ": " + t.GetMethod(args[2]));
        Console.WriteLine("Start: " + Quorva.Bridge.StartInterpreter());
        GC.Collect();
        GC.WaitForPendingFinalizers();
        object instance = null;
        for (int i = 2; i < args.Length; i++) {
            try {
                // The constructor asks the interpreter for the instance's APL object already.
                if (instance == null) instance = Activator.CreateInstance(t);
                Console.WriteLine(t.GetMethod(args[i]).Invoke(instance, new object[] { 2, 3 }));
            } catch (TargetInvocationException e) {
                Console.WriteLine(e.InnerException.GetType().FullName + ": " + e.InnerException.Message);
            }
        }
        Console.WriteLine("Again: " + Quorva.Bridge.StartInterpreter());
        Console.WriteLine("End");
        return 0;
    }
}
