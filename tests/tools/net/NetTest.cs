// Types the bridge library's tests create and call.
using System;
using System.Collections.Generic;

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
