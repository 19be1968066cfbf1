// Data binding: the .NET objects that stand for APL values bound as data sources (I-beam 2015).
// A list source is an IBindingList over a vector, a value source a single Value, a record
// source a set of named fields over a namespace, a table source a list of rows over a matrix
// whose cells may be tables in turn. Every access goes to the interpreter as a message (the
// native half posts it to the interpreter thread and waits for the answer); a change notice
// from the interpreter becomes the change events a binding engine listens to.
//
// Compiled into QuorvaBridge.dll: ListDataSource (IList, IBindingList, ITypedList,
// INotifyCollectionChanged), ValueDataSource, RecordDataSource (fields as property descriptors),
// TableDataSource and TableRow (cells through paths, nested tables, row insertion and deletion),
// ChangeNoticed events; DataBinding (the native half's entries).
using System;
using System.Collections;
using System.Collections.Generic;
using System.Collections.Specialized;
using System.ComponentModel;
using System.Runtime.CompilerServices;

namespace Quorva {

// One change notice as the interpreter sent it: the new item count, the changed indices (from
// 1), and whether the items were appended at the end.
public sealed class ChangeNoticeEventArgs : EventArgs {
    public int Count { get; private set; }
    public int[] Indices { get; private set; }
    public bool Appended { get; private set; }
    public ChangeNoticeEventArgs(int count, int[] indices, bool appended) {
        Count = count;
        Indices = indices;
        Appended = appended;
    }
}

// The failure of a message the interpreter refused: status -3 (no such item), -4 (a value
// without a .NET form) or -5 (an APL error).
public sealed class DataBindingException : InvalidOperationException {
    public int Status { get; private set; }
    public DataBindingException(int status)
        : base(status == -4 ? "The APL value has no .NET form" : status == -5 ? "APL error while binding"
               : "No such item in the APL data source") {
        Status = status;
    }
}

public abstract class DataSource : INotifyPropertyChanged {
    internal const int OpGetItem = 0, OpAddItem = 1, OpRemoveItem = 2, OpSetItem = 3, OpIndexOf = 4,
        OpNewRowSpace = 5, OpGetRow = 6, OpGetAtPath = 8, OpSetAtPath = 9, OpDeleteRowAtPath = 10,
        OpInsertRowAtPath = 11, OpBindName = 12, OpWrapObject = 13;

    internal long Table;       // the native domain the messages go through
    internal int Number, Id;   // the interpreter's numbering of the source
    public string Name { get; internal set; }
    public DataSource Parent { get; internal set; }
    internal string[] FieldNames = new string[0];
    internal Type[] FieldTypes = new Type[0];
    internal Type ItemType;

    public event PropertyChangedEventHandler PropertyChanged;
    public event EventHandler<ChangeNoticeEventArgs> ChangeNoticed;

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int SendNative(long table, int op, int number, int id, int index, string name,
                                 object value, object type, int[] path, out object answer,
                                 out int status, out int newNumber, out int newId);

    // Sends one message; the operation's answer, the answered object in answer. A refused
    // message throws.
    internal int Send(int op, int index, string name, object value, int[] path, out object answer) {
        return Send(op, index, name, value, ItemType, path, out answer);
    }

    int Send(int op, int index, string name, object value, object handle, int[] path, out object answer) {
        int status, number, id;
        int r = SendNative(Table, op, Number, Id, index, name ?? "", value, handle, path, out answer,
                           out status, out number, out id);
        if (status != 0) throw new DataBindingException(status);
        if (op == OpNewRowSpace) {
            DataSource made = value as DataSource;
            if (made != null) {
                made.Number = number;
                made.Id = id;
            }
        }
        return r;
    }

    internal int Send(int op, int index, string name, object value, int[] path) {
        object answer;
        return Send(op, index, name, value, path, out answer);
    }

    internal object Read(int index, string name) {
        object answer;
        Send(OpGetItem, index, name, null, null, out answer);
        return answer;
    }

    // The data source of the workspace's variable or namespace of that name (made when it is
    // not one yet).
    public DataSource SourceNamed(string name) {
        object answer;
        Send(OpBindName, -1, name, null, null, null, out answer);
        return answer as DataSource;
    }

    // The object as the interpreter wraps it for APL (a space of its own), as .NET sees it again.
    public object WrapForApl(object o, string name) {
        object answer;
        Send(OpWrapObject, -1, name, null, o, null, out answer);
        return answer;
    }

    protected void OnPropertyChanged(string name) {
        PropertyChangedEventHandler h = PropertyChanged;
        if (h != null) h(this, new PropertyChangedEventArgs(name));
    }

    // A change notice from the interpreter.
    internal void Notice(int count, int[] indices, bool appended) {
        EventHandler<ChangeNoticeEventArgs> h = ChangeNoticed;
        if (h != null) h(this, new ChangeNoticeEventArgs(count, indices, appended));
        Changed(count, indices, appended);
    }

    protected abstract void Changed(int count, int[] indices, bool appended);

    // The fields as property descriptors (get and set through the record or row).
    internal PropertyDescriptorCollection FieldProperties() {
        var list = new PropertyDescriptor[FieldNames.Length];
        for (int i = 0; i < list.Length; i++) list[i] = new FieldDescriptor(FieldNames[i], FieldTypes[i], i);
        return new PropertyDescriptorCollection(list);
    }
}

// A field of a record or a column of a table row, as a binding engine reaches it.
public sealed class FieldDescriptor : PropertyDescriptor {
    readonly Type type;
    readonly int column;
    public FieldDescriptor(string name, Type type, int column) : base(name, null) {
        this.type = type ?? typeof(object);
        this.column = column;
    }
    public override Type ComponentType { get { return typeof(object); } }
    public override Type PropertyType { get { return type; } }
    public override bool IsReadOnly { get { return false; } }
    public override bool CanResetValue(object component) { return false; }
    public override void ResetValue(object component) {}
    public override bool ShouldSerializeValue(object component) { return false; }
    public override object GetValue(object component) {
        TableRow row = component as TableRow;
        if (row != null) return row.Table.Cell(row.Index, column);
        return ((RecordDataSource)component)[Name];
    }
    public override void SetValue(object component, object value) {
        TableRow row = component as TableRow;
        if (row != null) row.Table.SetCell(row.Index, column, value);
        else ((RecordDataSource)component)[Name] = value;
        OnValueChanged(component, EventArgs.Empty);
    }
}

// The list-change plumbing that list and table sources share.
public abstract class ListSourceBase : DataSource, IBindingList, ITypedList, INotifyCollectionChanged {
    protected int count;

    public event ListChangedEventHandler ListChanged;
    public event NotifyCollectionChangedEventHandler CollectionChanged;

    protected void Raise(ListChangedType type, int index) {
        ListChangedEventHandler h = ListChanged;
        if (h != null) h(this, new ListChangedEventArgs(type, index));
        NotifyCollectionChangedEventHandler c = CollectionChanged;
        if (c == null) return;
        if (type == ListChangedType.ItemAdded)
            c(this, new NotifyCollectionChangedEventArgs(NotifyCollectionChangedAction.Add, (object)null, index));
        else if (type == ListChangedType.ItemDeleted)
            c(this, new NotifyCollectionChangedEventArgs(NotifyCollectionChangedAction.Remove, (object)null, index));
        else if (type == ListChangedType.ItemChanged)
            c(this, new NotifyCollectionChangedEventArgs(NotifyCollectionChangedAction.Replace, (object)null,
                                                         (object)null, index));
        else
            c(this, new NotifyCollectionChangedEventArgs(NotifyCollectionChangedAction.Reset));
    }

    protected override void Changed(int n, int[] indices, bool appended) {
        count = n;
        if (indices == null || indices.Length == 0) {
            Raise(ListChangedType.Reset, -1);
            return;
        }
        foreach (int i in indices) Raise(appended ? ListChangedType.ItemAdded : ListChangedType.ItemChanged, i - 1);
        OnPropertyChanged("Count");
    }

    public int Count { get { return count; } }
    public abstract object this[int index] { get; set; }
    public bool IsReadOnly { get { return false; } }
    public bool IsFixedSize { get { return false; } }
    public bool IsSynchronized { get { return false; } }
    public object SyncRoot { get { return this; } }
    public abstract int Add(object value);
    public virtual void Clear() { throw new NotSupportedException(); }
    public bool Contains(object value) { return IndexOf(value) >= 0; }
    public virtual int IndexOf(object value) { throw new NotSupportedException(); }
    public virtual void Insert(int index, object value) { throw new NotSupportedException(); }
    public abstract void Remove(object value);
    public abstract void RemoveAt(int index);
    public void CopyTo(Array array, int index) {
        for (int i = 0; i < count; i++) array.SetValue(this[i], index + i);
    }
    public IEnumerator GetEnumerator() {
        for (int i = 0; i < count; i++) yield return this[i];
    }

    // IBindingList: change notification, no sorting or searching.
    public virtual bool AllowNew { get { return false; } }
    public bool AllowEdit { get { return true; } }
    public bool AllowRemove { get { return true; } }
    public bool SupportsChangeNotification { get { return true; } }
    public bool SupportsSearching { get { return false; } }
    public bool SupportsSorting { get { return false; } }
    public bool IsSorted { get { return false; } }
    public PropertyDescriptor SortProperty { get { return null; } }
    public ListSortDirection SortDirection { get { return ListSortDirection.Ascending; } }
    public virtual object AddNew() { throw new NotSupportedException(); }
    public void AddIndex(PropertyDescriptor property) {}
    public void RemoveIndex(PropertyDescriptor property) {}
    public void ApplySort(PropertyDescriptor property, ListSortDirection direction) { throw new NotSupportedException(); }
    public void RemoveSort() { throw new NotSupportedException(); }
    public int Find(PropertyDescriptor property, object key) { throw new NotSupportedException(); }

    // ITypedList: the fields of the records or rows.
    public PropertyDescriptorCollection GetItemProperties(PropertyDescriptor[] listAccessors) {
        return FieldProperties();
    }
    public string GetListName(PropertyDescriptor[] listAccessors) { return Name; }
}

// A vector: its items by index, appends, removal by index or value, replacement.
public sealed class ListDataSource : ListSourceBase {
    internal ListDataSource(int count) { this.count = count; }

    public override object this[int index] {
        get {
            if (index < 0 || index >= count) throw new ArgumentOutOfRangeException("index");
            return Read(index, "");
        }
        set {
            if (index < 0 || index >= count) throw new ArgumentOutOfRangeException("index");
            SetItem(index, value);
        }
    }

    // The whole vector.
    public object Value {
        get { return Read(-1, ""); }
        set { SetItem(-1, value); }
    }

    // Replaces item index (-1: the whole value); the interpreter's answer: 0 when nothing
    // changed, else 1 or (for the whole value) the new item count.
    public int SetItem(int index, object value) {
        int r = Send(OpSetItem, index, "", value, null);
        if (index == -1) {
            count = r;
            Raise(ListChangedType.Reset, -1);
        } else if (r != 0) {
            Raise(ListChangedType.ItemChanged, index);
        }
        return r;
    }

    public override int Add(object value) {
        int i = Send(OpAddItem, -1, "", value, null);
        count = i + 1;
        Raise(ListChangedType.ItemAdded, i);
        return i;
    }

    public override int IndexOf(object value) { return Send(OpIndexOf, -1, "", value, null); }

    // By value: the interpreter finds it; an item it does not hold leaves the list as it is.
    public override void Remove(object value) {
        int i = IndexOf(value);
        Send(OpRemoveItem, -1, "", value, null);
        if (i < 0) return;
        count--;
        Raise(ListChangedType.ItemDeleted, i);
    }

    public override void RemoveAt(int index) {
        Send(OpRemoveItem, index, "", null, null);
        if (index < 0 || index >= count) return;
        count--;
        Raise(ListChangedType.ItemDeleted, index);
    }

    // A list of records makes a new record shaped like its first one and appends it.
    public override bool AllowNew { get { return FieldNames.Length > 0 && count > 0; } }
    public override object AddNew() {
        RecordDataSource first = count > 0 ? this[0] as RecordDataSource : null;
        if (first == null) throw new NotSupportedException();
        RecordDataSource r = first.NewLike();
        Add(r);
        return r;
    }
}

// A scalar, a character vector or a namespace bound to a .NET object: one Value.
public sealed class ValueDataSource : DataSource {
    public object Value {
        get { return Read(-1, ""); }
        set {
            Send(OpSetItem, -1, "", value, null);
            OnPropertyChanged("Value");
        }
    }
    protected override void Changed(int count, int[] indices, bool appended) { OnPropertyChanged("Value"); }
}

// A namespace: its variables and child namespaces are the fields.
public sealed class RecordDataSource : DataSource, ICustomTypeDescriptor {
    public object this[string field] {
        get { return Read(-1, field); }
        set {
            Send(OpSetItem, -1, field, value, null);
            OnPropertyChanged(field);
        }
    }

    public string[] Fields { get { return (string[])FieldNames.Clone(); } }

    // A new record namespace shaped like this one (its variables copied), bound as a source.
    public RecordDataSource NewLike() {
        var r = new RecordDataSource { Table = Table, Name = Name, Parent = Parent, FieldNames = FieldNames,
                                       FieldTypes = FieldTypes };
        Send(OpNewRowSpace, -1, "", r, null);
        return r;
    }

    protected override void Changed(int count, int[] indices, bool appended) { OnPropertyChanged(""); }

    // ICustomTypeDescriptor: the fields are the properties; the rest as any object has them.
    public PropertyDescriptorCollection GetProperties() { return FieldProperties(); }
    public PropertyDescriptorCollection GetProperties(Attribute[] attributes) { return FieldProperties(); }
    public AttributeCollection GetAttributes() { return TypeDescriptor.GetAttributes(this, true); }
    public string GetClassName() { return TypeDescriptor.GetClassName(this, true); }
    public string GetComponentName() { return Name; }
    public TypeConverter GetConverter() { return TypeDescriptor.GetConverter(this, true); }
    public EventDescriptor GetDefaultEvent() { return TypeDescriptor.GetDefaultEvent(this, true); }
    public PropertyDescriptor GetDefaultProperty() { return null; }
    public object GetEditor(Type editorBaseType) { return TypeDescriptor.GetEditor(this, editorBaseType, true); }
    public EventDescriptorCollection GetEvents() { return TypeDescriptor.GetEvents(this, true); }
    public EventDescriptorCollection GetEvents(Attribute[] attributes) { return TypeDescriptor.GetEvents(this, attributes, true); }
    public object GetPropertyOwner(PropertyDescriptor pd) { return this; }
}

// A row of a table source, as a record whose properties are the columns.
public sealed class TableRow : ICustomTypeDescriptor {
    public TableDataSource Table { get; private set; }
    public int Index { get; private set; }
    internal TableRow(TableDataSource table, int index) {
        Table = table;
        Index = index;
    }
    public object this[int column] {
        get { return Table.Cell(Index, column); }
        set { Table.SetCell(Index, column, value); }
    }
    public PropertyDescriptorCollection GetProperties() { return Table.FieldProperties(); }
    public PropertyDescriptorCollection GetProperties(Attribute[] attributes) { return Table.FieldProperties(); }
    public AttributeCollection GetAttributes() { return TypeDescriptor.GetAttributes(this, true); }
    public string GetClassName() { return TypeDescriptor.GetClassName(this, true); }
    public string GetComponentName() { return null; }
    public TypeConverter GetConverter() { return TypeDescriptor.GetConverter(this, true); }
    public EventDescriptor GetDefaultEvent() { return null; }
    public PropertyDescriptor GetDefaultProperty() { return null; }
    public object GetEditor(Type editorBaseType) { return null; }
    public EventDescriptorCollection GetEvents() { return TypeDescriptor.GetEvents(this, true); }
    public EventDescriptorCollection GetEvents(Attribute[] attributes) { return TypeDescriptor.GetEvents(this, attributes, true); }
    public object GetPropertyOwner(PropertyDescriptor pd) { return this; }
}

// A matrix: rows are records, columns fields. A matrix inside a cell is a table of its own,
// reached through the path of (row, column) pairs from the bound matrix.
public sealed class TableDataSource : ListSourceBase {
    internal int Columns;
    internal int[] BasePath = new int[0];  // the path of this matrix inside the bound one
    [ThreadStatic] internal static int[] PathAsked;  // the path of the cell being read

    internal TableDataSource(int rows, int columns) {
        count = rows;
        Columns = columns;
    }

    public int ColumnCount { get { return Columns; } }

    int[] PathTo(int row, int column) {
        var p = new int[BasePath.Length + 2];
        BasePath.CopyTo(p, 0);
        p[BasePath.Length] = row;
        p[BasePath.Length + 1] = column;
        return p;
    }

    public override object this[int index] {
        get {
            if (index < 0 || index >= count) throw new ArgumentOutOfRangeException("index");
            return new TableRow(this, index);
        }
        set { throw new NotSupportedException(); }
    }

    // A cell: a value, or the table that stands for a matrix in it.
    public object Cell(int row, int column) {
        int[] p = PathTo(row, column);
        int[] saved = PathAsked;
        PathAsked = p;
        try {
            object answer;
            Send(OpGetAtPath, -1, "", null, p, out answer);
            return answer;
        } finally {
            PathAsked = saved;
        }
    }

    public void SetCell(int row, int column, object value) {
        int failed = Send(OpSetAtPath, -1, "", value, PathTo(row, column));
        if (failed != 0) throw new DataBindingException(-5);
        Raise(ListChangedType.ItemChanged, row);
    }

    // A row of the bound matrix as a .NET array.
    public object Row(int row) {
        object answer;
        Send(OpGetRow, row, "", null, null, out answer);
        return answer;
    }

    public void DeleteRow(int row) {
        int failed = Send(OpDeleteRowAtPath, row, "", null, BasePath);
        if (failed != 0) throw new DataBindingException(-5);
        count--;
        Raise(ListChangedType.ItemDeleted, row);
    }

    // Inserts a row of these values before row (the count: at the end); the new row's index.
    public int InsertRow(int row, object[] values) {
        int i = Send(OpInsertRowAtPath, row, "", values, BasePath);
        if (i < 0) throw new DataBindingException(-5);
        count++;
        Raise(ListChangedType.ItemAdded, i);
        return i;
    }

    public override int Add(object value) { return InsertRow(count, (object[])value); }

    public override void Remove(object value) {
        TableRow r = value as TableRow;
        if (r != null && r.Table == this) RemoveAt(r.Index);
    }

    // The bound matrix loses a row through the list removal; a matrix inside it through the
    // row deletion of its path.
    public override void RemoveAt(int index) {
        if (BasePath.Length > 0) {
            DeleteRow(index);
            return;
        }
        Send(OpRemoveItem, index, "", null, null);
        if (index < 0 || index >= count) return;
        count--;
        Raise(ListChangedType.ItemDeleted, index);
    }
}

// The native half's entries.
public static class DataBinding {
    const int List = 0, Value = 2, Record = 3, Table = 5;

    // The object of a new data source. Number 0 makes a table for a matrix inside a table
    // source: it speaks for that source (its parent) with the path being read.
    public static object Create(long table, int kind, int number, int id, string name, int count, int columns,
                                string[] fields, object[] types, object itemType, object parent) {
        DataSource s;
        DataSource owner = parent as DataSource;
        switch (kind) {
        case List: s = new ListDataSource(count); break;
        case Record: s = new RecordDataSource(); break;
        case Table:
            var t = new TableDataSource(count, columns);
            if (number == 0 && owner != null) {
                number = owner.Number;
                id = owner.Id;
                t.BasePath = TableDataSource.PathAsked ?? new int[0];
            }
            s = t;
            break;
        default: s = new ValueDataSource(); break;
        }
        s.Table = table;
        s.Number = number;
        s.Id = id;
        s.Name = name;
        s.Parent = owner;
        s.ItemType = itemType as Type;
        if (kind == Table && fields.Length == 0) {
            fields = new string[columns];
            for (int i = 0; i < columns; i++) fields[i] = "Column" + (i + 1);
            types = new object[columns];
        }
        s.FieldNames = fields;
        s.FieldTypes = new Type[fields.Length];
        for (int i = 0; i < fields.Length; i++) s.FieldTypes[i] = types[i] as Type;
        return s;
    }

    public static void Notify(object source, int count, int[] indices, int append) {
        DataSource s = source as DataSource;
        if (s != null) s.Notice(count, indices, append != 0);
    }

    // The number and id of a record source (for its namespace), else { 0, 0 }.
    public static int[] SourceOf(object o) {
        RecordDataSource r = o as RecordDataSource;
        return r == null ? new[] { 0, 0 } : new[] { r.Number, r.Id };
    }

    // A row's items as an array of the item type (object without one).
    public static object RowArray(object items, object type) {
        object[] a = items as object[] ?? new[] { items };
        Type t = type as Type;
        if (t == null) return a;
        Array r = Array.CreateInstance(t, a.Length);
        for (int i = 0; i < a.Length; i++) r.SetValue(Convert.ChangeType(a[i], t), i);
        return r;
    }
}

}
