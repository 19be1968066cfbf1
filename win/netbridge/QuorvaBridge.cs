// The managed half of the bridge library: the work that is simpler, or only safe, in managed
// code. Every routine is static and is called by the native half through the embedding API;
// exceptions are left to the caller, which catches them at the invoke.
//
// Holds: assembly lists (a file name beside the program loads that file), type and namespace lookup
// (each loaded assembly's namespaces gathered once), instances, display and type names, exception
// texts, member names, enumeration, decimals; member lookup (a method's overloads of no parameters
// flagged), reading and assigning, calls with overload choice (APL values fitted to parameters:
// numbers by value, characters as text, a text as one argument or its characters; properties and
// fields refuse what does not fit), events, casts, DataTables, disposal.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Data;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Reflection.Emit;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace Quorva {

// An exception the interpreter makes: its message, and the APL error number when it stands
// for an APL error.
public sealed class AplException : Exception {
    public AplException(string message, int number) : base(message) {
        if (number != 0) HResult = number;
    }
}

// A method's overloads of one name on one type, or a type's constructors: chosen at the call.
// The handler type of the events of exported APL classes: the object that raised the event
// and the data the APL code gave (null for none).
public delegate void AplEventHandler(object sender, object data);

public sealed class MemberSet {
    public Type Type;
    public string Name;  // null for the constructors
    public bool Static;
    public MethodBase[] All;  // the overloads, found at the first call by the values
    // The overload the values chose last, the types and classes of those values (Bridge's
    // ValueClasses): arguments of the same types and classes choose it again without a search.
    public MethodBase Chosen;
    public ParameterInfo[] ChosenParameters;
    public Type[] ChosenFor;
    public int[] ChosenClasses;
}

}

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
            // A file name of an assembly beside the program (and this helper).
            string beside = Path.Combine(Path.GetDirectoryName(typeof(Bridge).Assembly.Location), entry);
            if (entry.IndexOfAny(new[] { '/', '\\' }) < 0) {
                // Tried by loading: the file probes of System.IO need a native library the
                // embedded runtime may lack.
                try { return Assembly.LoadFrom(beside); } catch (IOException) {} catch (BadImageFormatException) {}
            }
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

    // The type of a full name in any assembly of the domain, the newest assembly first.
    public static Type TypeByFullName(string name) {
        Assembly[] all = AppDomain.CurrentDomain.GetAssemblies();
        for (int i = all.Length - 1; i >= 0; i--) {
            Type t = all[i].GetType(name, false);
            if (t != null) return t;
        }
        return null;
    }

    // The next component of every namespace and public type name below the qualifier of the
    // text (the part before its last "."; none: the top-level names), sorted, each once.
    public static string[] NamesBelow(object list, string text) {
        int dot = text.LastIndexOf('.');
        string prefix = dot < 0 ? "" : text.Substring(0, dot + 1);
        var names = new SortedSet<string>(StringComparer.Ordinal);
        foreach (Assembly a in (Assembly[])list) {
            Type[] types;
            try { types = a.GetTypes(); } catch (ReflectionTypeLoadException e) { types = e.Types; }
            foreach (Type t in types) {
                if (t == null || !t.IsPublic) continue;
                string full = t.FullName;
                if (full == null || !full.StartsWith(prefix, StringComparison.Ordinal)) continue;
                string rest = full.Substring(prefix.Length);
                int end = rest.IndexOfAny(new char[] {'.', '`'});
                string name = end < 0 ? rest : rest.Substring(0, end);
                if (name.Length > 0) names.Add(name);
            }
        }
        var result = new string[names.Count];
        names.CopyTo(result);
        return result;
    }

    // The namespaces of an assembly's types and every leading part of them (System.Collections
    // gives System too), found by one pass over its types the first time it is asked: a loaded
    // assembly's types never change. An assembly still being built can gain types: it is
    // searched each time.
    static readonly ConditionalWeakTable<Assembly, HashSet<string>> namespaceSets =
        new ConditionalWeakTable<Assembly, HashSet<string>>();

    static HashSet<string> NamespacesOf(Assembly a) {
        var names = new HashSet<string>(StringComparer.Ordinal);
        Type[] types;
        try { types = a.GetTypes(); } catch (ReflectionTypeLoadException e) { types = e.Types; }
        foreach (Type t in types) {
            string ns = t == null ? null : t.Namespace;
            for (; !string.IsNullOrEmpty(ns) && names.Add(ns); ) {
                int dot = ns.LastIndexOf('.');
                ns = dot < 0 ? null : ns.Substring(0, dot);
            }
        }
        return names;
    }

    public static bool IsNamespace(object list, string name) {
        foreach (Assembly a in (Assembly[])list) {
            HashSet<string> names = a.IsDynamic ? NamespacesOf(a) : namespaceSets.GetValue(a, NamespacesOf);
            if (names.Contains(name)) return true;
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

    // An exception object made for the interpreter: the current exception it shows before any
    // other, and the one an APL program signals; an APL error's number is its HResult. Empty
    // texts are left unset.
    public static object MakeException(int number, string message, string source, string help) {
        var e = new AplException(message, number);
        if (!string.IsNullOrEmpty(source)) e.Source = source;
        if (!string.IsNullOrEmpty(help)) e.HelpLink = help;
        return e;
    }

    public static bool Same(object a, object b) { return ReferenceEquals(a, b); }

    // Public member names, each once, in ordinal order: selection bit 4 properties and fields
    // (the members read and assigned as values), 8 methods (accessors left out), 256 events.
    // Of a type object (statics set) its static members, inherited ones included; of an
    // instance its instance members.
    public static string[] MemberNames(object o, int selection, bool statics) {
        if (o == null) return new string[0];
        Type t = statics && o is Type ? (Type)o : o.GetType();
        BindingFlags flags = BindingFlags.Public |
            (statics ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
        var names = new SortedSet<string>(StringComparer.Ordinal);
        if ((selection & 4) != 0) {
            foreach (PropertyInfo p in t.GetProperties(flags)) names.Add(p.Name);
            foreach (FieldInfo f in t.GetFields(flags))
                if (!f.IsSpecialName) names.Add(f.Name);
        }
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

    // The items of a collection, or those an enumerator has left; null for anything else.
    public static object[] Items(object o) {
        IEnumerator e = o as IEnumerator;
        if (e == null && o is IEnumerable) e = ((IEnumerable)o).GetEnumerator();
        if (e == null) return null;
        var items = new List<object>();
        while (e.MoveNext()) items.Add(e.Current);
        return items.ToArray();
    }

    public static object ParseDecimal(string text) {
        return decimal.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    public static string DecimalText(object d) {
        return ((decimal)d).ToString(CultureInfo.InvariantCulture);
    }

    public static object DomainObject() { return AppDomain.CurrentDomain; }
    // ---- Members ----

    const BindingFlags Any = BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static |
        BindingFlags.FlattenHierarchy;

    // The member of that name of the object (or, without one, the static member of the type):
    // { kind, member, flags } with kind 1 field, 2 property, 3 method, 10 nested type; null for
    // none. Flags bit 2: a property usable only through an index (it has no overload without
    // index parameters); bit 3: a method with an overload of no parameters; bit 4: a method
    // whose every overload takes none. Names are matched exactly first, then without regard to case.
    public static object[] FindMember(object target, object type, string name, int options) {
        Type t = target != null ? target.GetType() : (Type)type;
        BindingFlags flags = target != null ? Any : BindingFlags.Public | BindingFlags.Static |
            BindingFlags.FlattenHierarchy;
        for (int pass = 0; pass < 2; pass++) {
            BindingFlags f = pass == 0 ? flags : flags | BindingFlags.IgnoreCase;
            MemberInfo[] found = t.GetMember(name, MemberTypes.Field | MemberTypes.Property |
                MemberTypes.Method | MemberTypes.NestedType, f);
            if (found.Length == 0) continue;
            MemberInfo m = found[0];
            switch (m.MemberType) {
            case MemberTypes.Field: return new object[] { 1, m, 0 };
            case MemberTypes.Property:
                // The overload without index parameters, when there is one.
                foreach (MemberInfo x in found)
                    if (x is PropertyInfo && ((PropertyInfo)x).GetIndexParameters().Length == 0)
                        return new object[] { 2, x, 0 };
                return new object[] { 2, m, 4 };
            case MemberTypes.Method: {
                // Flags bit 3: an overload without parameters (the method runs when named with
                // nothing to its right); bit 4: no overload takes any (it runs whenever named).
                MethodInfo[] all = found.OfType<MethodInfo>().ToArray();
                int niladic = all.Count(x => x.GetParameters().Length == 0);
                int bits = niladic == 0 ? 0 : niladic == all.Length ? 8 | 16 : 8;
                return new object[] { 3, new MemberSet { Type = t, Name = m.Name, Static = target == null }, bits };
            }
            case MemberTypes.NestedType: return new object[] { 10, m, 0 };
            }
        }
        return null;
    }

    // The default member of the object's type (its indexer, Item in C#) when it is a property
    // that takes an index; null for none.
    // Found once per type.
    static readonly Dictionary<Type, PropertyInfo> defaultMembers = new Dictionary<Type, PropertyInfo>();

    public static object DefaultMember(object o) {
        if (o == null) return null;
        Type t = o.GetType();
        PropertyInfo found;
        lock (defaultMembers) {
            if (defaultMembers.TryGetValue(t, out found)) return found;
        }
        for (Type k = t; k != null && found == null; k = k.BaseType) {
            object[] a = k.GetCustomAttributes(typeof(DefaultMemberAttribute), false);
            if (a.Length == 0) continue;
            string name = ((DefaultMemberAttribute)a[0]).MemberName;
            foreach (PropertyInfo p in t.GetProperties(BindingFlags.Public | BindingFlags.Instance))
                if (p.Name == name && p.GetIndexParameters().Length > 0) { found = p; break; }
            break;
        }
        lock (defaultMembers) defaultMembers[t] = found;
        return found;
    }

    // The signatures of a member, one text each: every overload of a method set (or every
    // constructor), the type and name of a property or field.
    public static string[] Signatures(object member) {
        MemberSet m = member as MemberSet;
        var r = new List<string>();
        if (m != null && m.Name == null) {
            foreach (ConstructorInfo c in m.Type.GetConstructors()) r.Add(c.ToString());
        } else if (m != null) {
            BindingFlags f = (m.Static ? BindingFlags.Static : BindingFlags.Instance) | BindingFlags.Public |
                BindingFlags.FlattenHierarchy;
            foreach (MethodInfo x in m.Type.GetMethods(f))
                if (x.Name == m.Name) r.Add(x.ToString());
        } else if (member is MemberInfo) {
            r.Add(member.ToString());
        }
        return r.ToArray();
    }

    // Bit 1 of the answer: the property takes index parameters.
    public static int MemberFlags(object member) {
        PropertyInfo p = member as PropertyInfo;
        return p != null && p.GetIndexParameters().Length > 0 ? 1 : 0;
    }

    static Exception Inner(TargetInvocationException e) {
        return e.InnerException ?? e;
    }

    // A property's value, a niladic method's result, or (with arguments) an indexed property's
    // item or a method's result: a one-item array, or an empty one for a method of no result.
    public static object[] GetMember(object target, object member, object[] args) {
        try {
            PropertyInfo p = member as PropertyInfo;
            if (p != null) {
                if (p.GetIndexParameters().Length > 0) {
                    args = args ?? new object[0];
                    PropertyInfo q = IndexerFor(p, args, 0);
                    if (q != null) return new object[] { q.GetValue(target, args) };
                    return new object[] { Indexed(target, p.DeclaringType, p.Name, args) };
                }
                if (args != null && args.Length > 0) {
                    // An item of the property's value through that value's own indexer.
                    object v = p.GetValue(target, null);
                    return new object[] { v.GetType().InvokeMember("", BindingFlags.GetProperty | Any,
                        Type.DefaultBinder, v, args) };
                }
                return new object[] { p.GetValue(target, null) };
            }
            return Call(target, member, args ?? new object[0], null, null);
        } catch (TargetInvocationException e) {
            throw Inner(e);
        }
    }

    // The overload of an indexed property that takes the arguments (less the last extra ones,
    // the new value of an assignment) at the least cost, as a call's arguments choose; the
    // arguments are converted in place. Null when none takes them (the binder decides then).
    static PropertyInfo IndexerFor(PropertyInfo p, object[] args, int extra) {
        int n = args.Length - extra, least = int.MaxValue;
        PropertyInfo best = null;
        var all = new List<PropertyInfo> { p };
        foreach (PropertyInfo x in p.DeclaringType.GetProperties(BindingFlags.Public | BindingFlags.Instance))
            if (x.Name == p.Name && x != p) all.Add(x);
        foreach (PropertyInfo q in all) {
            ParameterInfo[] ps = q.GetIndexParameters();
            if (ps.Length != n) continue;
            int cost = 0;
            for (int i = 0; i < n && cost != NoFit; i++) {
                int c = Fit(args[i], ps[i].ParameterType);
                cost = c == NoFit ? NoFit : cost + c;
            }
            if (cost == NoFit || cost >= least) continue;
            best = q;
            least = cost;
        }
        if (best == null) return null;
        ParameterInfo[] bp = best.GetIndexParameters();
        for (int i = 0; i < n; i++) args[i] = Fitted(args[i], bp[i].ParameterType);
        return best;
    }

    // An indexed property's item (APL's Booleans tried again as integers when no overload takes
    // them: an index 0 or 1 is a Boolean to APL).
    static object Indexed(object target, Type t, string name, object[] args) {
        try {
            return t.InvokeMember(name, BindingFlags.GetProperty | Any, Type.DefaultBinder, target, args);
        } catch (MissingMethodException) {
            if (!BooleansAsIntegers(args)) throw;
            return t.InvokeMember(name, BindingFlags.GetProperty | Any, Type.DefaultBinder, target, args);
        }
    }

    // A property's new value; an indexed property's is the array of its indices and the value.
    public static void SetMember(object target, object member, object value) {
        PropertyInfo p = (PropertyInfo)member;
        Array items = value as Array;
        if (items != null && p.GetIndexParameters().Length > 0) {
            var args = new object[items.Length];
            Array.Copy(items, args, items.Length);
            SetIndexed(target, member, args);
            return;
        }
        try {
            p.SetValue(target, Take(value, p.PropertyType), null);
        } catch (TargetInvocationException e) {
            throw Inner(e);
        }
    }

    // An indexed property's item: the index arguments, then the new value.
    public static void SetIndexed(object target, object member, object[] args) {
        PropertyInfo p = (PropertyInfo)member;
        PropertyInfo q = args.Length > 0 ? IndexerFor(p, args, 1) : null;
        if (q != null && q.CanWrite) {
            var index = new object[args.Length - 1];
            Array.Copy(args, index, index.Length);
            try {
                q.SetValue(target, Take(args[args.Length - 1], q.PropertyType), index);
            } catch (TargetInvocationException e) {
                throw Inner(e);
            }
            return;
        }
        try {
            try {
                p.DeclaringType.InvokeMember(p.Name, BindingFlags.SetProperty | Any, Type.DefaultBinder,
                                             target, args);
            } catch (MissingMethodException) {
                if (!BooleansAsIntegers(args)) throw;
                p.DeclaringType.InvokeMember(p.Name, BindingFlags.SetProperty | Any, Type.DefaultBinder,
                                             target, args);
            }
        } catch (TargetInvocationException e) {
            throw Inner(e);
        }
    }

    public static object FieldGet(object target, object member) {
        return ((FieldInfo)member).GetValue(target);
    }

    public static void FieldSet(object target, object member, object value) {
        FieldInfo f = (FieldInfo)member;
        f.SetValue(target, Take(value, f.FieldType));
    }

    // A value converted to the type as a cast asks (the cast types of a call, the overload types
    // a call names, ⎕CLASS and ⎕DR, DataTable cells): an APL number or text to any numeric type,
    // an array to an array of another element type.
    static object CastTo(object value, Type to) {
        if (value == null || to.IsInstanceOfType(value)) return value;
        Type u = Nullable.GetUnderlyingType(to);
        if (u != null) to = u;
        if (to.IsEnum) return Enum.ToObject(to, value);
        Array a = value as Array;
        if (a != null && to.IsArray && a.Rank == to.GetArrayRank() && a.Rank == 1) {
            Type e = to.GetElementType();
            Array r = Array.CreateInstance(e, a.Length);
            for (int i = 0; i < a.Length; i++) r.SetValue(CastTo(a.GetValue(i), e), i);
            return r;
        }
        if (value is IConvertible && typeof(IConvertible).IsAssignableFrom(to))
            return Convert.ChangeType(value, to, CultureInfo.InvariantCulture);
        return value;
    }

    // ---- APL values for .NET parameters ----

    // What an APL value is worth to a parameter (or property, field) of a type: the cost of
    // taking it, 0 for the value's own kind and more for a conversion a user still expects, or
    // NoFit. An APL number is a number whatever its stored type: an integral value fits every
    // integer type whose range holds it (Int32 first), any number Double, Decimal and Single; a
    // Boolean is a number too, and fits Boolean after Int32. A character is no number: it fits
    // Char, and String as a text of one character; a text of one character fits Char, a text
    // Char[]. An array fits an array type of its rank when each item fits the element type. A
    // base class or an interface of the value takes it, Object anything. Null fits what can be
    // null.
    const int NoFit = -1;
    const int CostObject = 10, CostBase = 6, CostEnum = 8;

    static bool IsNumber(object v) {
        return v is int || v is long || v is double || v is decimal || v is bool || v is short ||
               v is byte || v is sbyte || v is ushort || v is uint || v is ulong || v is float;
    }

    // The value's number as an integer when it is one (a Double or Decimal of integral value).
    static bool Integral(object v, out decimal n) {
        n = 0;
        try {
            if (v is double) {
                double d = (double)v;
                if (double.IsNaN(d) || double.IsInfinity(d) || Math.Floor(d) != d || Math.Abs(d) > 7.9e28) return false;
                n = (decimal)d;
                return true;
            }
            if (v is float) return Integral((double)(float)v, out n);
            if (v is bool) {
                n = (bool)v ? 1 : 0;
                return true;
            }
            n = Convert.ToDecimal(v, CultureInfo.InvariantCulture);
            return n == decimal.Truncate(n);
        } catch (OverflowException) {
            return false;
        }
    }

    static readonly Type[] IntegerTypes = {
        typeof(int), typeof(long), typeof(short), typeof(sbyte), typeof(byte), typeof(ushort), typeof(uint), typeof(ulong),
    };
    static readonly decimal[] IntegerMin = { int.MinValue, long.MinValue, short.MinValue, sbyte.MinValue, 0, 0, 0, 0 };
    static readonly decimal[] IntegerMax = { int.MaxValue, long.MaxValue, short.MaxValue, sbyte.MaxValue, byte.MaxValue,
                                             ushort.MaxValue, uint.MaxValue, ulong.MaxValue };

    // Int32 0, Int64 1, the narrower and the unsigned types 4, each only for a number in range.
    static int IntegerFit(decimal n, Type to) {
        int i = Array.IndexOf(IntegerTypes, to);
        if (i < 0 || n < IntegerMin[i] || n > IntegerMax[i]) return NoFit;
        return i == 0 ? 0 : i == 1 ? 1 : 4;
    }

    static int NumberFit(object v, Type to) {
        decimal n;
        bool integral = Integral(v, out n);
        int cost = NoFit;
        // A Boolean is an APL number first: Int32 before Boolean where both are offered.
        if (to == typeof(bool)) return v is bool ? 2 : NoFit;
        if (integral) {
            cost = IntegerFit(n, to);
            if (cost == NoFit) {
                if (to == typeof(double)) cost = 2;
                else if (to == typeof(decimal)) cost = 3;
                else if (to == typeof(float)) cost = 4;
                else if (to.IsEnum && IntegerFit(n, Enum.GetUnderlyingType(to)) != NoFit) cost = CostEnum;
            }
        } else if (v is double || v is float) {
            cost = to == typeof(double) ? 0 : to == typeof(decimal) || to == typeof(float) ? 3 : NoFit;
        } else if (v is decimal) {
            cost = to == typeof(decimal) ? 0 : to == typeof(double) ? 3 : to == typeof(float) ? 4 : NoFit;
        }
        return cost != NoFit && v is bool ? cost + 1 : cost;
    }

    static int ArrayFit(Array a, Type to, bool charsAsText) {
        if (!to.IsArray || a.Rank != to.GetArrayRank()) return NoFit;
        Type e = to.GetElementType();
        int worst = 0;
        foreach (object x in a) {
            int c = Fit(x, e, charsAsText);
            if (c == NoFit) return NoFit;
            worst = Math.Max(worst, c);
        }
        return 1 + worst;
    }

    // charsAsText false: a character goes to a Char or an Object, never to a String (the
    // characters of a text taken one argument each).
    static int Fit(object v, Type to, bool charsAsText = true) {
        if (to.IsByRef) to = to.GetElementType();
        Type u = Nullable.GetUnderlyingType(to);
        if (v == null) return !to.IsValueType || u != null ? 1 : NoFit;
        if (u != null) to = u;
        Type t = v.GetType();
        if (t == to) return IsNumber(v) ? NumberFit(v, to) : 0;
        if (IsNumber(v)) {
            int c = NumberFit(v, to);
            if (c != NoFit) return c;
        } else if (v is char) {
            if (to == typeof(string) && charsAsText) return 2;
        } else if (v is string) {
            string s = (string)v;
            if (to == typeof(char) && s.Length == 1) return 2;
            if (to == typeof(char[])) return 3;
        } else if (v is Array && to.IsArray) {
            int c = ArrayFit((Array)v, to, charsAsText);
            if (c != NoFit) return c;
        }
        if (to.IsInstanceOfType(v)) return to == typeof(object) ? CostObject : CostBase;
        return NoFit;
    }

    // The value as the type, for a fit that Fit found.
    static object Fitted(object v, Type to) {
        if (to.IsByRef) to = to.GetElementType();
        if (v == null) return null;
        Type u = Nullable.GetUnderlyingType(to);
        if (u != null) to = u;
        // A Boolean is Boolean only to a Boolean: to an Object (or an interface both have) it is
        // the number it is to APL.
        if (v is bool && to != typeof(bool) && to.IsInstanceOfType(1)) return (bool)v ? 1 : 0;
        if (to.IsInstanceOfType(v)) return v;
        if (to.IsEnum) return Enum.ToObject(to, Convert.ToInt64(v, CultureInfo.InvariantCulture));
        if (IsNumber(v)) return Convert.ChangeType(v, to, CultureInfo.InvariantCulture);
        if (v is char) return v.ToString();
        string s = v as string;
        if (s != null) return to == typeof(char) ? (object)s[0] : s.ToCharArray();
        Array a = (Array)v;
        Type e = to.GetElementType();
        var lengths = new int[a.Rank];
        for (int d = 0; d < a.Rank; d++) lengths[d] = a.GetLength(d);
        Array r = Array.CreateInstance(e, lengths);
        if (a.Rank == 1) {
            for (int i = 0; i < a.Length; i++) r.SetValue(Fitted(a.GetValue(i), e), i);
        } else {
            var at = new int[a.Rank];
            for (int k = 0; k < a.Length; k++) {
                for (int d = a.Rank - 1, q = k; d >= 0; d--) {
                    at[d] = q % lengths[d];
                    q /= lengths[d];
                }
                r.SetValue(Fitted(a.GetValue(at), e), at);
            }
        }
        return r;
    }

    // A value for an event's handlers: converted where it fits, else left for them to refuse.
    static object Coerce(object value, Type to) {
        return Fit(value, to) == NoFit ? value : Fitted(value, to);
    }

    // A value assigned to a property or a field: converted where it fits, else refused (the
    // member's own conversion would take a character as its code); ⎕NULL sets a value type's
    // default, as reflection does.
    static object Take(object value, Type to) {
        if (value == null || Fit(value, to) != NoFit) return Fitted(value, to);
        throw new ArgumentException("Object of type '" + value.GetType().FullName + "' cannot be converted to type '" +
                                    to.FullName + "'.");
    }

    // The arguments of a call as an overload takes them: its parameters' values (a parameter
    // array gathered, defaults added) and the cost, or NoFit.
    static int FitCall(MethodBase m, object[] args, bool charsAsText, out object[] given) {
        given = null;
        ParameterInfo[] ps = m.GetParameters();
        int n = ps.Length, cost = 0;
        bool spread = n > 0 && ps[n - 1].IsDefined(typeof(ParamArrayAttribute), false);
        var values = new object[n];
        if (args.Length == n) {
            int total = 0;
            bool fits = true;
            for (int i = 0; i < n && fits; i++) {
                int c = Fit(args[i], ps[i].ParameterType, charsAsText);
                fits = c != NoFit;
                total += c;
            }
            if (fits) {
                for (int i = 0; i < n; i++) values[i] = Fitted(args[i], ps[i].ParameterType);
                given = values;
                return total;
            }
        }
        if (spread && args.Length >= n - 1) {
            // The arguments from the last parameter's place on are the items of its array.
            Type e = ps[n - 1].ParameterType.GetElementType();
            for (int i = 0; i < n - 1; i++) {
                int c = Fit(args[i], ps[i].ParameterType, charsAsText);
                if (c == NoFit) return NoFit;
                cost += c;
            }
            Array rest = Array.CreateInstance(e, args.Length - (n - 1));
            for (int i = n - 1; i < args.Length; i++) {
                int c = Fit(args[i], e, charsAsText);
                if (c == NoFit) return NoFit;
                cost += c;
            }
            for (int i = 0; i < n - 1; i++) values[i] = Fitted(args[i], ps[i].ParameterType);
            for (int i = n - 1; i < args.Length; i++) rest.SetValue(Fitted(args[i], e), i - (n - 1));
            values[n - 1] = rest;
            given = values;
            return cost + 1;
        }
        if (args.Length < n) {
            // The parameters left out must have defaults.
            for (int i = args.Length; i < n; i++)
                if (!ps[i].IsOptional) return NoFit;
            for (int i = 0; i < args.Length; i++) {
                int c = Fit(args[i], ps[i].ParameterType, charsAsText);
                if (c == NoFit) return NoFit;
                cost += c;
            }
            for (int i = 0; i < args.Length; i++) values[i] = Fitted(args[i], ps[i].ParameterType);
            for (int i = args.Length; i < n; i++)
                values[i] = ps[i].DefaultValue == DBNull.Value ? Type.Missing : ps[i].DefaultValue;
            given = values;
            return cost + (n - args.Length);
        }
        return NoFit;
    }

    // The overload that takes the values at the least cost (the first such in the type's order),
    // with the values it is given; null when none takes them.
    static MethodBase Choose(MethodBase[] all, object[] args, bool charsAsText, out object[] given) {
        MethodBase best = null;
        int least = int.MaxValue;
        given = null;
        foreach (MethodBase m in all) {
            if (m.ContainsGenericParameters) continue;
            object[] values;
            int c = FitCall(m, args, charsAsText, out values);
            if (c == NoFit || c >= least) continue;
            best = m;
            least = c;
            given = values;
        }
        return best;
    }

    // Whether the arguments are characters, more than one: the characters of a text (⎕WX bit 1
    // passes a text so), taken one argument each only where an overload takes them as
    // characters; else the text is one argument.
    static bool Characters(object[] args) {
        bool all = args.Length > 1;
        foreach (object a in args) all = all && a is char;
        return all;
    }

    static object[] AsText(object[] args) { return new object[] { new string(Array.ConvertAll(args, a => (char)a)) }; }

    // The value class of an argument for the choice a call keeps, beside its type: for a number
    // whether it is integral in the range of Int32 (1) or Int64 (2) or neither (3), for a text
    // whether it has one character (1).
    static int ValueClass(object a) {
        if (a is int || a is bool || a is short || a is byte || a is sbyte || a is ushort) return 1;
        if (a is long) {
            long l = (long)a;
            return l >= int.MinValue && l <= int.MaxValue ? 1 : 2;
        }
        if (a is double) {
            double d = (double)a;
            if (Math.Floor(d) != d || double.IsInfinity(d)) return 3;
            return d >= int.MinValue && d <= int.MaxValue ? 1 : d >= -9.2e18 && d <= 9.2e18 ? 2 : 3;
        }
        decimal n;
        if (IsNumber(a)) return !Integral(a, out n) ? 3 : n >= int.MinValue && n <= int.MaxValue ? 1
                                : n >= long.MinValue && n <= long.MaxValue ? 2 : 3;
        string s = a as string;
        return s != null && s.Length == 1 ? 1 : 0;
    }

    // The arguments for the overload they chose last, when they are of its types and classes
    // (each then fits its parameter as before); null otherwise. An array's items decide too:
    // a call with one is chosen anew each time.
    static object[] AsChosen(MemberSet m, object[] args) {
        Type[] types = m.ChosenFor;
        if (m.Chosen == null || types.Length != args.Length) return null;
        for (int i = 0; i < args.Length; i++) {
            object a = args[i];
            if (a == null || a is Array || a.GetType() != types[i] || ValueClass(a) != m.ChosenClasses[i]) return null;
        }
        ParameterInfo[] ps = m.ChosenParameters;
        var given = new object[args.Length];
        try {
            for (int i = 0; i < args.Length; i++) given[i] = Fitted(args[i], ps[i].ParameterType);
        } catch (OverflowException) {
            return null;  // a narrower integer type than the value: chosen anew
        }
        return given;
    }

    // A call of a method set (a method, or the constructors when the name is null): by the
    // overload types when given, else by the values; the cast types convert the arguments first.
    // The result as a one-item array, empty for a method of no result.
    public static object[] Call(object target, object member, object[] args, object overloads,
                              object casts) {
        MemberSet m = (MemberSet)member;
        Type[] over = (Type[])overloads, cast = (Type[])casts;
        if (cast != null)
            for (int i = 0; i < args.Length && i < cast.Length; i++)
                if (cast[i] != null) args[i] = CastTo(args[i], cast[i]);
        BindingFlags f = (m.Static || target == null ? BindingFlags.Static : BindingFlags.Instance) |
            BindingFlags.Public | BindingFlags.FlattenHierarchy;
        MethodBase b;
        object[] given;
        if (over != null) {
            b = m.Name == null ? (MethodBase)m.Type.GetConstructor(over) : m.Type.GetMethod(m.Name, f, null, over, null);
            if (b == null) throw NotFound(m);
            given = new object[args.Length];
            for (int i = 0; i < args.Length; i++) given[i] = CastTo(args[i], over[i]);
        } else {
            b = ChosenFor(m, args, f, out given);
            if (b == null) throw NotFound(m);
        }
        try {
            if (b is ConstructorInfo) return new object[] { ((ConstructorInfo)b).Invoke(given) };
            object v = b.Invoke(target, given);
            return ((MethodInfo)b).ReturnType == typeof(void) ? new object[0] : new object[] { v };
        } catch (TargetInvocationException e) {
            throw Inner(e);
        }
    }

    static Exception NotFound(MemberSet m) {
        if (m.Name == null) return new MissingMethodException("Constructor on type '" + m.Type.FullName + "' not found.");
        return new MissingMethodException(m.Type.FullName, m.Name);
    }

    // The overload the values choose: the one they chose last when they are of the same types
    // and classes as then, else chosen now (and kept when the values went one to a parameter).
    static MethodBase ChosenFor(MemberSet m, object[] args, BindingFlags f, out object[] given) {
        given = AsChosen(m, args);
        if (given != null) return m.Chosen;
        if (m.All == null)
            m.All = m.Name == null ? m.Type.GetConstructors()
                                   : m.Type.GetMethods(f).Where(x => x.Name == m.Name).ToArray<MethodBase>();
        bool characters = Characters(args), text = false;
        MethodBase b = Choose(m.All, args, !characters, out given);
        if (b == null && characters) {
            b = Choose(m.All, AsText(args), true, out given);
            text = true;
        }
        ParameterInfo[] ps = b == null ? null : b.GetParameters();
        bool direct = b != null && !text && ps.Length == args.Length &&
                      !(ps.Length > 0 && ps[ps.Length - 1].IsDefined(typeof(ParamArrayAttribute), false));
        for (int i = 0; direct && i < args.Length; i++) direct = args[i] != null && !(args[i] is Array);
        if (direct) {
            m.Chosen = b;
            m.ChosenParameters = ps;
            m.ChosenFor = Array.ConvertAll(args, a => a.GetType());
            m.ChosenClasses = Array.ConvertAll(args, ValueClass);
        }
        return b;
    }

    // APL's Booleans are numbers too: taken again as integers where a look-up by the default
    // binder (an indexed property's) found nothing for them.
    static bool BooleansAsIntegers(object[] args) {
        bool any = false;
        for (int i = 0; i < args.Length; i++)
            if (args[i] is bool) {
                args[i] = (bool)args[i] ? 1 : 0;
                any = true;
            }
        return any;
    }

    public static object Constructors(object type) {
        Type t = (Type)type;
        return t.GetConstructors().Length == 0 && !t.IsValueType ? null
            : new MemberSet { Type = t, Name = null, Static = true };
    }

    // Raises the event of that name: its handlers are called with the arguments (the sender
    // first, as the handlers of .NET events take it, when the arguments leave it out).
    public static void RaiseEvent(object target, string name, object[] args) {
        Type t = target.GetType();
        EventInfo e = t.GetEvent(name, Any) ?? t.GetEvent(name, Any | BindingFlags.IgnoreCase);
        if (e == null) throw new MissingMemberException(t.FullName, name);
        FieldInfo f = null;
        for (Type k = t; k != null && f == null; k = k.BaseType)
            f = k.GetField(e.Name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance |
                           BindingFlags.Static | BindingFlags.DeclaredOnly);
        Delegate d = f == null ? null : (Delegate)f.GetValue(target);
        if (d == null) return;
        ParameterInfo[] ps = e.EventHandlerType.GetMethod("Invoke").GetParameters();
        if (args.Length < ps.Length && ps[0].ParameterType == typeof(object)) {
            // The sender left out; then event data of none.
            var all = new object[ps.Length];
            all[0] = target;
            Array.Copy(args, 0, all, 1, args.Length);
            for (int i = args.Length + 1; i < ps.Length; i++)
                if (ps[i].ParameterType == typeof(EventArgs)) all[i] = EventArgs.Empty;
            args = all;
        }
        for (int i = 0; i < args.Length && i < ps.Length; i++) args[i] = Coerce(args[i], ps[i].ParameterType);
        try {
            d.DynamicInvoke(args);
        } catch (TargetInvocationException x) {
            throw Inner(x);
        }
    }

    // ---- Base constructors of exported types' instances ----

    // Runs a constructor of the type's base class on the existing object: the one the arguments
    // choose as they choose a call's overload.
    public static void BaseConstruct(object target, object type, object[] args) {
        Type b = ((Type)type).BaseType;
        if (b == null) throw new MissingMethodException(((Type)type).FullName, ".ctor");
        MethodBase[] all = b.GetConstructors(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance)
                               .Where(c => !c.IsPrivate).ToArray<MethodBase>();
        object[] given;
        bool characters = Characters(args);
        MethodBase chosen = Choose(all, args, !characters, out given);
        if (chosen == null && characters) chosen = Choose(all, AsText(args), true, out given);
        if (chosen == null) throw new MissingMethodException(b.FullName, ".ctor");
        try {
            chosen.Invoke(target, given);
        } catch (TargetInvocationException x) {
            throw Inner(x);
        }
    }

    // ---- Events bound to APL callbacks ----

    // The event of that name of the object (of the type, for a type's static events), or null.
    static EventInfo EventOf(object target, string name) {
        Type t = target as Type ?? target.GetType();
        return t.GetEvent(name, Any) ?? t.GetEvent(name, Any | BindingFlags.IgnoreCase);
    }

    // Slot 5: whether the object has an event of that name.
    public static bool HasEvent(object target, string name) { return EventOf(target, name) != null; }

    // Every call of a bound handler goes to the native half with the binding and the event's
    // arguments, which passes them to the APL callback.
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EventFiredNative(long binding, object[] args);

    public static void EventFired(long binding, object[] args) { EventFiredNative(binding, args); }

    // Slot 14: a handler of the event's own delegate type added to the event; it hands the
    // binding number and its arguments to EventFired. The handler is the answer (for removing
    // it). An event whose handlers answer a value cannot be bound.
    public static object BindEvent(object target, string name, long binding) {
        EventInfo e = EventOf(target, name);
        if (e == null) throw new MissingMemberException((target as Type ?? target.GetType()).FullName, name);
        MethodInfo invoke = e.EventHandlerType.GetMethod("Invoke");
        if (invoke.ReturnType != typeof(void))
            throw new NotSupportedException("An event whose handlers return a value cannot call APL");
        var ps = invoke.GetParameters()
                     .Select(p => System.Linq.Expressions.Expression.Parameter(p.ParameterType, p.Name)).ToArray();
        var items = ps.Select(p => (System.Linq.Expressions.Expression)
                                   System.Linq.Expressions.Expression.Convert(p, typeof(object)));
        var body = System.Linq.Expressions.Expression.Call(
            typeof(Bridge).GetMethod("EventFired"), System.Linq.Expressions.Expression.Constant(binding),
            System.Linq.Expressions.Expression.NewArrayInit(typeof(object), items));
        Delegate handler = System.Linq.Expressions.Expression.Lambda(e.EventHandlerType, body, ps).Compile();
        e.AddEventHandler(target is Type ? null : target, handler);
        return handler;
    }

    public static void UnbindEvent(object target, string name, object handler) {
        EventInfo e = EventOf(target, name);
        if (e != null) e.RemoveEventHandler(target is Type ? null : target, (Delegate)handler);
    }

    // ---- Casts ----

    // The object as the type (an interface or base class it has: the object itself, its view
    // kept by the caller), or converted to the type or to the type code.
    public static object Cast(int code, object type, object o) {
        Type t = type as Type;
        if (t != null) {
            if (o == null || t.IsInstanceOfType(o)) return o;
            return CastTo(o, t);
        }
        if (code == 0) return o;
        return Convert.ChangeType(o, (TypeCode)code, CultureInfo.InvariantCulture);
    }

    public static object BaseType(object o) {
        Type t = o as Type ?? (o == null ? null : o.GetType());
        return t == null ? null : t.BaseType;
    }

    // The class list of an object (of the type itself when it is given one): its type and each
    // base type, each with the interfaces it adds to the one below it.
    public static object[] ClassList(object o) {
        Type t = o as Type ?? (o == null ? null : o.GetType());
        var levels = new List<object>();
        for (Type k = t; k != null; k = k.BaseType) {
            var item = new List<object> { k };
            Type[] below = k.BaseType == null ? new Type[0] : k.BaseType.GetInterfaces();
            foreach (Type i in k.GetInterfaces())
                if (Array.IndexOf(below, i) < 0) item.Add(i);
            levels.Add(item.ToArray());
        }
        return levels.ToArray();
    }

    public static void DisposeAll(object[] items) {
        foreach (object o in items) {
            IDisposable d = o as IDisposable;
            if (d != null) d.Dispose();
        }
    }

    // ---- DataTables ----

    // The rows into the table: each row of the object matrix a new table row, its cells
    // converted to their column's type. The null mask's cells become DBNull; the column list
    // (options item 1), when given, names the columns that receive the cells, by position.
    public static void WriteTable(object table, object rows, object columns, object mask) {
        DataTable dt = (DataTable)table;
        Array r = (Array)rows;
        Array m = mask as Array;
        int n = r.GetLength(0), c = r.GetLength(1);
        int[] cols = Columns(columns, c);
        if (c > dt.Columns.Count) throw new ArgumentException("The table has " + dt.Columns.Count + " columns");
        dt.BeginLoadData();
        try {
            for (int i = 0; i < n; i++) {
                DataRow row = dt.NewRow();
                for (int j = 0; j < c; j++) {
                    DataColumn col = dt.Columns[cols[j]];
                    object v = r.GetValue(i, j);
                    if (v == null || (m != null && Convert.ToInt32(m.GetValue(i, j)) != 0)) row[col] = DBNull.Value;
                    else row[col] = CastTo(v, col.DataType);
                }
                dt.Rows.Add(row);
            }
        } finally {
            dt.EndLoadData();
        }
    }

    static int[] Columns(object columns, int count) {
        var cols = new int[count];
        Array a = columns as Array;
        for (int j = 0; j < count; j++) cols[j] = a != null && a.Length == count ? Convert.ToInt32(a.GetValue(j)) : j;
        return cols;
    }

    // The table's rows as an object matrix; DBNull cells become the column's null value when
    // one is given (else null). The column list, when given, selects the columns.
    public static object ReadTable(object table, object columns, object nulls) {
        DataTable dt = (DataTable)table;
        Array a = columns as Array;
        int[] cols;
        if (a != null && a.Length > 0) {
            cols = new int[a.Length];
            for (int j = 0; j < a.Length; j++) cols[j] = Convert.ToInt32(a.GetValue(j));
        } else {
            cols = new int[dt.Columns.Count];
            for (int j = 0; j < cols.Length; j++) cols[j] = j;
        }
        Array nv = nulls as Array;
        var r = new object[dt.Rows.Count, cols.Length];
        for (int i = 0; i < dt.Rows.Count; i++)
            for (int j = 0; j < cols.Length; j++) {
                object v = dt.Rows[i][cols[j]];
                if (v == DBNull.Value) v = nv != null && cols[j] < nv.Length ? nv.GetValue(cols[j]) : null;
                r[i, j] = v;
            }
        return r;
    }

    // ---- APL classes as .NET types ----

    // The call of an exported method into APL, carried out by the native half: the APL
    // function of this name on the arguments, in the space of the APL object index (0: the
    // name is the function's full name); a failure comes back as the exception.
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern object CallAplNative(int index, string name, object[] args, out object failure);

    // The APL object of a new instance of an exported type whose NetType object is index.
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int NewAplInstanceNative(object self, int index, object[] args, out object failure);

    // The failure the native half reported, thrown in the .NET caller.
    static void ThrowFailure(object failure) {
        Exception e = failure as Exception;
        if (e != null) throw e;
    }

    public static object CallApl(int index, string name, object[] args) {
        object failure;
        object result = CallAplNative(index, name, args, out failure);
        ThrowFailure(failure);
        return result;
    }

    // The native library's start of the interpreter: in a process whose interpreter loaded the
    // library it runs already and nothing is started; in a program of its own the library
    // starts one, which loads the workspace image when one is given.
    [DllImport("bridge160-64_unicode.so")]
    static extern int StartInterpreterNative(byte[] image, long size);
    // The program ends: the interpreter started for it ends first.
    [DllImport("bridge160-64_unicode.so")]
    static extern void EndInterpreterNative();
    static bool EndHooked;

    // The entry through which .NET code starts the interpreter: 1 when it runs, else 0. A
    // program of its own gets the workspace that its exported types were exported from.
    public static int StartInterpreter() {
        try {
            byte[] image = CarriedWorkspace();
            int started = StartInterpreterNative(image, image == null ? 0 : image.Length);
            if (started == 1 && !EndHooked) {
                EndHooked = true;
                AppDomain.CurrentDomain.ProcessExit += (sender, e) => EndInterpreterNative();
            }
            return started;
        } catch (DllNotFoundException) {
            return 0;
        } catch (EntryPointNotFoundException) {
            return 0;
        }
    }

    public static int NewAplInstance(object self, int index, object[] args) {
        object failure;
        int made = NewAplInstanceNative(self, index, args, out failure);
        ThrowFailure(failure);
        return made;
    }

    // What a type being built needs for its constructors: the field that holds each instance's
    // APL object index, the base type's constructor without parameters and the index of the
    // class's NetType object.
    class AplObjectType {
        public FieldBuilder Field;
        public ConstructorInfo BaseCtor;
        public int Index;
    }
    static readonly Dictionary<TypeBuilder, AplObjectType> AplObjectTypes =
        new Dictionary<TypeBuilder, AplObjectType>();
    // The properties of the types being built, by type and name.
    static readonly Dictionary<Tuple<TypeBuilder, string>, PropertyBuilder> AplProperties =
        new Dictionary<Tuple<TypeBuilder, string>, PropertyBuilder>();

    // A public constructor of these parameter types: the base constructor, then the APL object
    // made with the arguments (none: the class's constructor without them) and its index kept.
    static void DefineAplConstructor(TypeBuilder t, AplObjectType a, Type[] pts) {
        ConstructorBuilder c = t.DefineConstructor(MethodAttributes.Public, CallingConventions.Standard, pts);
        ILGenerator il = c.GetILGenerator();
        il.Emit(OpCodes.Ldarg_0);
        il.Emit(OpCodes.Call, a.BaseCtor);
        il.Emit(OpCodes.Ldarg_0);
        il.Emit(OpCodes.Ldarg_0);
        il.Emit(OpCodes.Ldc_I4, a.Index);
        if (pts.Length == 0) {
            il.Emit(OpCodes.Ldnull);
        } else {
            il.Emit(OpCodes.Ldc_I4, pts.Length);
            il.Emit(OpCodes.Newarr, typeof(object));
            for (int i = 0; i < pts.Length; i++) {
                il.Emit(OpCodes.Dup);
                il.Emit(OpCodes.Ldc_I4, i);
                il.Emit(OpCodes.Ldarg, i + 1);
                if (pts[i].IsValueType) il.Emit(OpCodes.Box, pts[i]);
                il.Emit(OpCodes.Stelem_Ref);
            }
        }
        il.Emit(OpCodes.Call, typeof(Bridge).GetMethod("NewAplInstance"));
        il.Emit(OpCodes.Stfld, a.Field);
        il.Emit(OpCodes.Ret);
    }

    // The result of an APL function as the declared type.
    public static object AplResult(object value, Type to) {
        if (to == typeof(void)) return null;
        if (value == null && to.IsValueType) return Activator.CreateInstance(to);
        return Fit(value, to) == NoFit ? CastTo(value, to) : Fitted(value, to);
    }

    // A new assembly of this name for the types to come: kept in memory, or (with a folder)
    // also saved there.
    public static object DefineAssembly(string name, string folder) {
        var an = new AssemblyName(name);
        AssemblyBuilder a = folder.Length == 0
            ? AppDomain.CurrentDomain.DefineDynamicAssembly(an, AssemblyBuilderAccess.Run)
            : AppDomain.CurrentDomain.DefineDynamicAssembly(an, AssemblyBuilderAccess.RunAndSave, folder);
        if (folder.Length == 0) a.DefineDynamicModule(name);
        else a.DefineDynamicModule(name, name + ".dll");
        return a;
    }

    static ModuleBuilder ModuleOf(object builder) {
        return (ModuleBuilder)((AssemblyBuilder)builder).GetModules()[0];
    }

    // A type by full name: the interpreter resolved the short names through ⎕USING already. A
    // type of the module being built comes first (the export defines every type before any
    // member, so signatures can name each other's types); other assemblies still being built
    // (an earlier export's) are not searched.
    static Type TypeNamed(string name, Module building) {
        if (name == null || name.Length == 0) return typeof(object);
        Type t = building == null ? null : building.GetType(name, false);
        if (t != null) return t;
        t = Type.GetType(name, false);
        if (t != null) return t;
        foreach (Assembly a in AppDomain.CurrentDomain.GetAssemblies()) {
            if (a is AssemblyBuilder) continue;
            t = a.GetType(name, false);
            if (t != null) return t;
        }
        throw new TypeLoadException("Type not found: " + name);
    }

    // The type builder of the full name (made public when asked for the first time). With the
    // index of the class's NetType object, each instance gets an APL object of its own: the
    // public constructor without parameters asks for it and keeps its index.
    // An exported type by name: nested in the outer type (or named below it), else through the
    // assembly list, else in any assembly of the domain.
    public static Type NestedType(object outer, object list, string name) {
        Type o = outer as Type;
        if (o != null) {
            Type n = o.GetNestedType(name, BindingFlags.Public | BindingFlags.NonPublic);
            return n != null ? n : TypeByFullName(o.FullName + "." + name);
        }
        Type t = list == null ? null : FindType(list, name);
        return t != null ? t : TypeByFullName(name);
    }

    // The interfaces are a comma-separated list of names, each a full name or one the
    // assembly list finds; a name that is no interface is a failure.
    public static object DefineType(object builder, string fullName, string baseName, int index,
                                    string interfaces, object list) {
        ModuleBuilder m = ModuleOf(builder);
        Type made = m.GetType(fullName);
        if (made != null) return made;
        Type parent = baseName == null || baseName.Length == 0 ? typeof(object) : TypeNamed(baseName, m);
        TypeBuilder t = m.DefineType(fullName, TypeAttributes.Public | TypeAttributes.Class, parent);
        foreach (string raw in (interfaces ?? "").Split(',')) {
            string name = raw.Trim();
            if (name.Length == 0) continue;
            Type i = list is Assembly[] ? FindType(list, name) : null;
            if (i == null) i = TypeNamed(name, m);
            if (!i.IsInterface) throw new TypeLoadException("Not an interface: " + name);
            t.AddInterfaceImplementation(i);
        }
        ConstructorInfo baseCtor = parent.GetConstructor(
            BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic, null, Type.EmptyTypes, null);
        if (index > 0 && baseCtor != null) {
            var a = new AplObjectType {
                Field = t.DefineField("aplObject", typeof(int), FieldAttributes.Private),
                BaseCtor = baseCtor,
                Index = index
            };
            DefineAplConstructor(t, a, Type.EmptyTypes);
            AplObjectTypes[t] = a;
        }
        return t;
    }

    // A method whose body hands its arguments to the APL function apl (a dotted name) and
    // gives back its result as the declared type. Flags: 0x40 static, 0x20 virtual; a
    // parameter's mask bit 2 makes it an out parameter.
    public static bool DefineMethod(object type, string name, int flags, string result,
                                    string[] types, string[] names, int[] masks, string apl, string property) {
        TypeBuilder t = (TypeBuilder)type;
        bool isStatic = (flags & 0x40) != 0;
        var attrs = MethodAttributes.Public | MethodAttributes.HideBySig;
        if (isStatic) attrs |= MethodAttributes.Static;
        else if ((flags & 0x20) != 0) attrs |= MethodAttributes.Virtual;
        Type rt = result == null || result.Length == 0 ? typeof(void) : TypeNamed(result, t.Module);
        var pts = new Type[types.Length];
        for (int i = 0; i < types.Length; i++) {
            pts[i] = TypeNamed(types[i], t.Module);
            if ((masks[i] & 2) != 0) pts[i] = pts[i].MakeByRefType();
        }
        // A constructor with parameters makes the APL object with its arguments (the class's
        // constructor that takes them runs).
        AplObjectType own;
        bool hasOwn = AplObjectTypes.TryGetValue(t, out own);
        if ((flags & 0x2) != 0) {
            if (hasOwn && pts.Length > 0) DefineAplConstructor(t, own, pts);
            return hasOwn;
        }
        // A PropGet or PropSet is the getter or setter of a property of that name (the value a
        // setter is given is its last parameter; any others index the property).
        bool getter = (flags & 0x10) != 0, setter = (flags & 0x8) != 0;
        bool accessor = (getter || setter) && property.Length > 0 && (getter || pts.Length > 0);
        string netName = !accessor ? name : (getter ? "get_" : "set_") + property;
        if (accessor) attrs |= MethodAttributes.SpecialName;
        // An instance method that an interface of the type declares implements it.
        if (!isStatic && ImplementsInterface(t, netName, pts))
            attrs |= MethodAttributes.Virtual | MethodAttributes.NewSlot |
                     ((flags & 0x20) != 0 ? 0 : MethodAttributes.Final);
        MethodBuilder mb = t.DefineMethod(netName, attrs, rt, pts);
        if (accessor) {
            Type[] index = getter ? pts : pts.Take(pts.Length - 1).ToArray();
            var key = Tuple.Create(t, property);
            PropertyBuilder pb;
            if (!AplProperties.TryGetValue(key, out pb)) {
                pb = t.DefineProperty(property, System.Reflection.PropertyAttributes.None,
                                      getter ? rt : pts[pts.Length - 1], index);
                AplProperties[key] = pb;
            }
            if (getter) pb.SetGetMethod(mb);
            else pb.SetSetMethod(mb);
        }
        for (int i = 0; i < types.Length; i++)
            mb.DefineParameter(i + 1, (masks[i] & 2) != 0 ? ParameterAttributes.Out : ParameterAttributes.In,
                               names[i].Length > 0 ? names[i] : "arg" + i);
        ILGenerator il = mb.GetILGenerator();
        // An instance's call runs in its APL object's space; any other by the full name.
        if (!isStatic && hasOwn) {
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Ldfld, own.Field);
            il.Emit(OpCodes.Ldstr, name);
        } else {
            il.Emit(OpCodes.Ldc_I4_0);
            il.Emit(OpCodes.Ldstr, apl);
        }
        il.Emit(OpCodes.Ldc_I4, types.Length);
        il.Emit(OpCodes.Newarr, typeof(object));
        for (int i = 0; i < types.Length; i++) {
            if ((masks[i] & 2) != 0) continue;  // an out parameter gives nothing in
            il.Emit(OpCodes.Dup);
            il.Emit(OpCodes.Ldc_I4, i);
            il.Emit(OpCodes.Ldarg, isStatic ? i : i + 1);
            if (pts[i].IsValueType) il.Emit(OpCodes.Box, pts[i]);
            il.Emit(OpCodes.Stelem_Ref);
        }
        il.Emit(OpCodes.Call, typeof(Bridge).GetMethod("CallApl"));
        // The instance lives until its APL function has returned: its APL object goes once the
        // runtime has collected it.
        if (!isStatic && hasOwn) {
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Call, typeof(GC).GetMethod("KeepAlive"));
        }
        il.Emit(OpCodes.Ldtoken, rt);
        il.Emit(OpCodes.Call, typeof(Type).GetMethod("GetTypeFromHandle"));
        il.Emit(OpCodes.Call, typeof(Bridge).GetMethod("AplResult"));
        if (rt == typeof(void)) il.Emit(OpCodes.Pop);
        else if (rt.IsValueType) il.Emit(OpCodes.Unbox_Any, rt);
        else il.Emit(OpCodes.Castclass, rt);
        il.Emit(OpCodes.Ret);
        return true;
    }

    static bool ImplementsInterface(TypeBuilder t, string name, Type[] pts) {
        foreach (Type i in t.GetInterfaces()) {
            MethodInfo m = i.GetMethod(name, pts);
            if (m != null) return true;
        }
        return false;
    }

    // An event of the type, public with flag bit 0 and static with 0x40: its handlers are
    // AplEventHandler delegates kept in a field of the event's name, where raising the event
    // from APL finds them.
    public static bool DefineEvent(object type, string name, int flags) {
        TypeBuilder t = (TypeBuilder)type;
        bool isStatic = (flags & 0x40) != 0;
        Type ht = typeof(AplEventHandler);
        FieldBuilder f = t.DefineField(name, ht, FieldAttributes.Private | (isStatic ? FieldAttributes.Static : 0));
        EventBuilder e = t.DefineEvent(name, EventAttributes.None, ht);
        var attrs = ((flags & 1) != 0 ? MethodAttributes.Public : MethodAttributes.Private) |
                    MethodAttributes.SpecialName | MethodAttributes.HideBySig;
        if (isStatic) attrs |= MethodAttributes.Static;
        string[] verbs = { "add_", "remove_" };
        string[] joins = { "Combine", "Remove" };
        for (int k = 0; k < 2; k++) {
            MethodBuilder mb = t.DefineMethod(verbs[k] + name, attrs, typeof(void), new[] { ht });
            ILGenerator il = mb.GetILGenerator();
            if (isStatic) {
                il.Emit(OpCodes.Ldsfld, f);
                il.Emit(OpCodes.Ldarg_0);
            } else {
                il.Emit(OpCodes.Ldarg_0);
                il.Emit(OpCodes.Ldarg_0);
                il.Emit(OpCodes.Ldfld, f);
                il.Emit(OpCodes.Ldarg_1);
            }
            il.Emit(OpCodes.Call, typeof(Delegate).GetMethod(joins[k], new[] { typeof(Delegate), typeof(Delegate) }));
            il.Emit(OpCodes.Castclass, ht);
            il.Emit(isStatic ? OpCodes.Stsfld : OpCodes.Stfld, f);
            il.Emit(OpCodes.Ret);
            if (k == 0) e.SetAddOnMethod(mb);
            else e.SetRemoveOnMethod(mb);
        }
        return true;
    }

    // A field of the type, public with flag bit 0 and static with 0x40 (its value is the .NET
    // object's own: the APL field is not reached through it).
    public static bool DefineField(object type, string name, int flags, string typeName) {
        TypeBuilder t = (TypeBuilder)type;
        var attrs = (flags & 1) != 0 ? FieldAttributes.Public : FieldAttributes.Private;
        if ((flags & 0x40) != 0) attrs |= FieldAttributes.Static;
        t.DefineField(name, TypeNamed(typeName, t.Module), attrs);
        return true;
    }

    // Completes the type. The runtime checks the members of its interfaces only when the type
    // is first used: a member without a public implementation is a failure here.
    public static bool CompleteType(object type) {
        TypeBuilder t = type as TypeBuilder;
        if (t == null) return true;
        try {
            if (t.IsCreated()) return true;
            Type made = t.CreateType();
            foreach (Type i in made.GetInterfaces())
                foreach (MethodInfo m in i.GetMethods()) {
                    Type[] pts = m.GetParameters().Select(p => p.ParameterType).ToArray();
                    MethodInfo impl = made.GetMethod(m.Name, BindingFlags.Public | BindingFlags.Instance, null, pts, null);
                    if (impl == null || !impl.IsVirtual)
                        throw new TypeLoadException(made.FullName + " does not implement " + i.FullName + "." + m.Name);
                }
            return true;
        } finally {
            AplObjectTypes.Remove(t);
            foreach (var key in AplProperties.Keys.Where(k => k.Item1 == t).ToList()) AplProperties.Remove(key);
        }
    }

    // Loads an assembly file: the empty text when it was loaded, else the reason.
    public static string LoadAssembly(string path) {
        try {
            Assembly.LoadFrom(path);
            return "";
        } catch (Exception e) {
            return e.Message;
        }
    }

    // The resource of an exported file that holds the workspace it was exported from.
    const string WorkspaceResource = "Quorva.Workspace";

    // The finished assembly; saved under the file name when one is given, carrying the
    // workspace file's image when one is given.
    public static object FinishAssembly(object builder, string file, string workspace) {
        AssemblyBuilder a = (AssemblyBuilder)builder;
        if (file.Length > 0 && workspace.Length > 0)
            ModuleOf(a).DefineManifestResource(WorkspaceResource, new MemoryStream(File.ReadAllBytes(workspace)),
                                               ResourceAttributes.Public);
        if (file.Length > 0) a.Save(file);
        return a;
    }

    // The workspace image of the newest loaded assembly that carries one; null when none does.
    static byte[] CarriedWorkspace() {
        Assembly[] all = AppDomain.CurrentDomain.GetAssemblies();
        for (int i = all.Length - 1; i >= 0; i--) {
            if (all[i] is AssemblyBuilder) continue;
            Stream s;
            try {
                s = all[i].GetManifestResourceStream(WorkspaceResource);
            } catch (NotSupportedException) {
                continue;
            }
            if (s == null) continue;
            using (s) {
                var image = new MemoryStream();
                s.CopyTo(image);
                return image.ToArray();
            }
        }
        return null;
    }
}

}
