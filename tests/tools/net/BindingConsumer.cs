// A consumer of bound APL data as a binding engine uses it: the list, property-descriptor and
// change-event interfaces of the data-source objects, never their own classes. What it reads
// comes back as text; the change events it receives are logged until read.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Collections.Specialized;
using System.ComponentModel;
using System.Linq;

namespace NetTest {

public static class BindingConsumer {
    static readonly List<string> log = new List<string>();

    static string Show(object o) {
        if (o == null) return "null";
        string s = o as string;
        if (s != null) return "'" + s + "'";
        IEnumerable e = o as IEnumerable;
        if (e != null && !(o is IBindingList)) return "[" + string.Join(" ", e.Cast<object>().Select(Show)) + "]";
        if (o is IBindingList) return "list";
        if (o is ICustomTypeDescriptor) return "record";
        return Convert.ToString(o, System.Globalization.CultureInfo.InvariantCulture);
    }

    // The items of a list, as text.
    public static string Items(object source) {
        IList l = (IList)source;
        var items = new List<string>();
        for (int i = 0; i < l.Count; i++) items.Add(Show(l[i]));
        return string.Join(" ", items);
    }

    // Reads the items on a thread of its own: each read is a message the interpreter serves
    // when it next looks at its queue; the text is there once the thread is done.
    static volatile string threadRead;
    public static void ReadOnThread(object source) {
        threadRead = null;
        var t = new System.Threading.Thread(() => {
            string r;
            try { r = Items(source); } catch (Exception e) { r = e.GetType().Name; }
            threadRead = r;
        });
        t.IsBackground = true;
        t.Start();
    }
    public static string ThreadRead { get { return threadRead ?? ""; } }

    public static int Count(object source) { return ((IList)source).Count; }
    public static string Item(object source, int index) { return Show(((IList)source)[index]); }
    public static object ItemObject(object source, int index) { return ((IList)source)[index]; }

    // Listens to the change events of a source: list changes, collection changes, property
    // changes and the raw change notices.
    public static void Watch(object source) {
        IBindingList b = source as IBindingList;
        if (b != null) b.ListChanged += (s, e) => log.Add("ListChanged " + e.ListChangedType + " " + e.NewIndex);
        INotifyPropertyChanged p = source as INotifyPropertyChanged;
        if (p != null) p.PropertyChanged += (s, e) => log.Add("PropertyChanged " + e.PropertyName);
        var ds = source as Quorva.DataSource;
        if (ds != null)
            ds.ChangeNoticed += (s, e) => log.Add("Notice " + e.Count + " [" + string.Join(" ", e.Indices) + "] " +
                                                  (e.Appended ? "append" : "in place"));
    }

    // Listens to the collection changes of a source, as a binding engine of observable
    // collections does.
    public static void WatchCollection(object source) {
        ((INotifyCollectionChanged)source).CollectionChanged += (s, e) =>
            log.Add("CollectionChanged " + e.Action + " " + e.NewStartingIndex + " " + e.OldStartingIndex);
    }

    // The events logged since the last reading.
    public static string[] Events {
        get {
            string[] r = log.ToArray();
            log.Clear();
            return r;
        }
    }

    public static int Add(object source, object value) { return ((IList)source).Add(value); }
    public static void Remove(object source, object value) { ((IList)source).Remove(value); }
    public static void RemoveAt(object source, int index) { ((IList)source).RemoveAt(index); }
    public static int IndexOf(object source, object value) { return ((IList)source).IndexOf(value); }
    public static void SetAt(object source, int index, object value) { ((IList)source)[index] = value; }
    // A replacement the list itself does not check: the interpreter's answer.
    public static int SetItem(object source, int index, object value) {
        return ((Quorva.ListDataSource)source).SetItem(index, value);
    }
    public static object AddNew(object source) { return ((IBindingList)source).AddNew(); }
    // A field of item index of a list of records.
    public static string ItemField(object source, int index, string name) { return Field(((IList)source)[index], name); }
    public static void SetItemField(object source, int index, string name, object value) {
        SetField(((IList)source)[index], name, value);
    }

    // The fields of a record or of a list's items, through their property descriptors.
    public static string Fields(object source) {
        PropertyDescriptorCollection props = source is ITypedList
            ? ((ITypedList)source).GetItemProperties(null) : TypeDescriptor.GetProperties(source);
        return string.Join(" ", props.Cast<PropertyDescriptor>().Select(p => p.Name));
    }
    public static string Field(object record, string name) {
        return Show(TypeDescriptor.GetProperties(record)[name].GetValue(record));
    }
    public static object FieldObject(object record, string name) {
        return TypeDescriptor.GetProperties(record)[name].GetValue(record);
    }
    public static void SetField(object record, string name, object value) {
        TypeDescriptor.GetProperties(record)[name].SetValue(record, value);
    }

    // A row of a table through its column descriptors; a cell by position.
    public static string Row(object table, int row) {
        IList l = (IList)table;
        object r = l[row];
        PropertyDescriptorCollection props = ((ITypedList)table).GetItemProperties(null);
        return string.Join(" ", props.Cast<PropertyDescriptor>().Select(p => Show(p.GetValue(r))));
    }
    public static object Cell(object table, int row, int column) {
        return ((Quorva.TableDataSource)table).Cell(row, column);
    }
    public static void SetCell(object table, int row, int column, object value) {
        ((Quorva.TableDataSource)table).SetCell(row, column, value);
    }
    public static void DeleteRow(object table, int row) { ((Quorva.TableDataSource)table).DeleteRow(row); }
    public static int InsertRow(object table, int row, object values) {
        object[] items = values as object[] ?? ((Array)values).Cast<object>().ToArray();
        return ((Quorva.TableDataSource)table).InsertRow(row, items);
    }
    public static string RowArray(object table, int row) { return Show(((Quorva.TableDataSource)table).Row(row)); }

    // Another source asked for by name through a source; an object wrapped for APL and back.
    public static string Named(object source, string name) {
        return Items(((Quorva.DataSource)source).SourceNamed(name));
    }
    public static bool WrapsBack(object source) {
        var o = new System.Text.StringBuilder("x");
        return ReferenceEquals(((Quorva.DataSource)source).WrapForApl(o, "sb"), o);
    }

    public static string Value(object source) { return Show(((Quorva.ValueDataSource)source).Value); }
    public static void SetValue(object source, object value) { ((Quorva.ValueDataSource)source).Value = value; }
}

}
