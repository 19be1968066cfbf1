// The sweep of random GUI property lists: objects of the classes a Form holds made by ⎕WC with
// random (name value) pairs and positional values, changed by ⎕WS, read by ⎕WG and ⎕WN, sent
// events and methods by ⎕NQ (queued, run at once, default processing only), bound to callbacks
// that count, refuse, give back their message or fail, deleted by ⎕EX, and waited on by ⎕DQ of a
// Timer made for it (its tick, bound to 1, ends the wait). The values are the awkward ones:
// namespaces alone and inside arrays, empty, huge and negative numbers, nested and mixed arrays,
// matrices, texts and names. One program in four first binds every event of the Root to a callback
// (the Idle among them, so the wait never blocks and an Idle runs between the ticks).
//
// Each program clears the workspace, runs its lines through FZ (⍎ under :Trap 0, an error shown as
// ERR and its number), deletes its objects and checks the workspace. The sweep fails when the
// interpreter crashes, hangs (a time-out per program), reports a system error or a sanitizer
// fault, a sentinel is missing, or the workspace check fails. The interpreter runs on the virtual
// clock, without a presenter and with the test font (as the transcripts do), with the workspace
// checked at every prompt (-DW) and the debug block shift (-DS: every so many words allocated the
// heap is shifted and checked), so that a block held across an allocation without a root shows.
//
//   fuzz_gui --exe build/quorva --seed 1 --count 200      (QUORVA_FUZZ_COUNT for long runs)
#include <string>
#include <vector>

#include "fuzz_child.h"

// The harness and the callbacks: cb counts and performs, c0 refuses, cm gives its message
// back, ce fails, cn answers a new event message (a Close of F).
static const char GuiFixture[] =
    ")CLEAR\n"
    "⎕FX 'FZ FZ∆' ':Trap 0' '⍎FZ∆' ':Else' '''ERR'',⍕⎕EN' ':EndTrap'\n"
    "ns←⎕NS'' ⋄ ns.v←1 2 ⋄ n←0 ⋄ cb←{n+←1 ⋄ 1} ⋄ c0←{0} ⋄ cm←{⍵} ⋄ ce←{÷0} ⋄ cn←{'F' 'Close'}\n"
    "'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300) ⋄ 'F.A'⎕WC'SubForm' ('Posn' 10 10) ('Size' 100 100) ⋄ 'F.A.C'⎕WC'Group'\n"
    "'F.B'⎕WC'Button' 'OK' ⋄ 'F.B.D'⎕WC'Font' ⋄ 'G'⎕WC'Form' ⋄ 'G.E'⎕WC'Edit' 'text' ⋄ 'K'⎕WC'Bitmap'\n"
    "'T'⎕WC'Timer' ('Interval' 1000) ('Active' 0) ⋄ 'F.T'⎕WC'Grid' ('Values' (2 2⍴⍳4))\n";

// The end of a program: the stack cleared, every object gone, the workspace checked.
static const char GuiClose[] =
    ")RESET\n"
    "FZ '⎕EX ''F'' ''G'' ''T'' ''TT'' ''K'''\n"
    "'FUZZ-WSCHECK ',⍕2 ⎕NQ '.' 'wscheck'\n";

// Names: forms, their children and grandchildren, top-level objects.
static const char *const GuiNameTable[] = {"F", "F.A", "F.B", "F.A.C", "F.B.D", "G", "G.E", "T", "F.T", "K", "F.A.C.X"};

// The classes a Form holds, less those that wait on a person (the message, file and browse
// boxes, a popped-up Menu, a Locator), talk to other programs (OLE, ActiveX, .NET, sockets,
// the renderer, the notification area) or stand for the session.
static const char *const GuiClassTable[] = {
    "Form", "SubForm", "Button", "Static", "Edit", "Label", "MenuBar", "MenuItem", "Separator",
    "List", "Group", "Scroll", "Combo", "ComboEx", "Font", "Poly", "Ellipse", "Circle", "Text",
    "Rect", "Marker", "Bitmap", "Icon", "Cursor", "Image", "Timer", "Metafile", "MDIClient",
    "ToolBar", "ToolButton", "StatusBar", "StatusField", "TipField", "TabBar", "TabBtn", "Grid",
    "TrackBar", "RichEdit", "ProgressBar", "TreeView", "ListView", "UpDown", "ImageList",
    "Spinner", "Splitter", "CoolBar", "CoolBand", "ToolControl", "TabControl", "TabButton",
    "ColorButton", "Calendar", "DateTimePicker", "HotKeyControl", "Animation", "ButtonEdit",
    "DragList",
};

// Property names of every family: geometry, texts and items, colours and pictures, switches,
// ranges, the Grid's arrays, drawing, calendars, printers' and events' own.
static const char *const GuiPropTable[] = {
    "Posn", "Size", "Caption", "Text", "Items", "SelItems", "SelText", "Value", "Values", "Style",
    "Align", "Attach", "Coord", "EdgeStyle", "Border", "Active", "Visible", "FCol", "BCol",
    "FontObj", "Picture", "Bitmap", "Points", "Radius", "Start", "End", "ArcMode", "LStyle",
    "LWidth", "FStyle", "FillCol", "FBCol", "Range", "Thumb", "Step", "Limits", "Interval",
    "Index", "Event", "Data", "Justify", "Translate", "VScroll", "HScroll", "Rows", "Depth",
    "Indents", "CellWidths", "CellHeights", "RowTitles", "ColTitles", "CurCell", "CellTypes",
    "Input", "CellFonts", "RowTitleDepth", "ColTitleAlign", "CellSelect", "GridLineWidth",
    "TitleWidth", "TitleHeight", "YRange", "XRange", "IconPosn", "HotSpot", "Bits", "CMap",
    "CBits", "Mask", "File", "KeepBits", "Masked", "DrawMode", "RadiusMode", "Accelerator",
    "RealSize", "Dockable", "DockChildren", "FieldType", "MaxLength", "Decimals", "Password",
    "ReadOnly", "FormatString", "MinDate", "MaxDate", "SelDate", "DateTime", "CalendarCols",
    "FirstDay", "MaxSelCount", "Today", "HasToday", "TickSpacing", "TickAlign", "SelRange",
    "PageSize", "View", "ReportInfo", "ReportImageIndex", "ImageList", "ImageIndex", "HasLines",
    "HasButtons", "CharFormat", "ParaFormat", "WordFormat", "OnTop", "Sizeable", "Moveable",
    "Dragable", "AutoConf", "Font", "Icon", "Cursor", "BtnPix", "TabObj", "HintObj", "Hint",
    "Tip", "TipObj", "Popup", "MDIMenu", "AlphaBlend", "MaskCol", "TabIndex", "Rules",
    "HotKey", "DefaultModifier", "Weight", "Height", "Rotate", "CharSet", "Italic", "Underline",
    "Fixed", "BitmapSize", "ShowCaptions", "Wrap", "MultiLine", "TabSize", "Redraw", "Changed",
    "Checked", "State", "Default", "Cancel", "Directory", "Filters", "PageActive", "MDIActive",
    "ColumnWidth", "MultiColumn", "Cue", "Note", "TextSize", "ChildList", "PropList", "Handle",
};

// Awkward values, each a single APL value (parenthesised where it is a strand).
static const char *const GuiValueTable[] = {
    "⍬", "''", "0", "1", "¯1", "2", "3", "10", "255", "2147483647", "¯2147483648", "32765",
    "32766", "¯32768", "1E300", "¯1E300", "0.5", "(10 20)", "(10 20 30)", "(0 0)", "(¯5 ¯5)",
    "(⍳100)", "(1 2 3 4)", "(255 0 0)", "((255 0 0)(0 255 0))", "(2 2⍴1)", "(2 3⍴'ab')",
    "(3 2⍴⍳6)", "(0 0⍴0)", "'abc'", "'Top'", "'Left'", "'Pixel'", "'Prop'", "'None'",
    "'Single'", "'Multi'", "'Report'", "'Recess'", "'Never'", "(100⍴'x')", "('a' 'bc')",
    "(⊂'abc')", "(⊂'')", "((1 2)(3 4))", "(1 'a')", "(⍬ 10)", "(10 ⍬)", "(⍬ ⍬)", "ns",
    "(ns 1)", "(1 ns)", "(⊂ns)", "(ns ns)", "'F'", "'F.A'", "'G'", "'#'", "'.'", "1J1",
    "(0 1 0 1)", "(1 0 1 0 1 0 1 0 1)", "'cb'", "'c0'", "('Select' 'cb')", "(1 2 3 4 5 6)",
    "(⊂⍬)", "(0⍴⊂'')", "(2 2⍴'ab' 1 ns ⍬)", "(¯1 ¯2 ¯3)", "(1.5 2.5)", "(65536 65536)",
};

// Events and methods sent by ⎕NQ, with their own items where they take some.
static const char *const GuiEventTable[] = {
    "'Select'", "'Close'", "'Configure' 10 10 50 50", "'MouseDown' 10 10 1 0", "'MouseUp' 10 10 1 0",
    "'MouseMove' 5 5 0 0", "'KeyPress' 'a' 97 65 0", "'KeyPress' 'ER' 13 13 0", "'GotFocus'",
    "'LostFocus'", "'Change'", "'Timer'", "'Expose'", "'Scroll' 1 5", "'Spin' 1 2",
    "'CellMove' 1 1", "'GetTextSize' 'abc'", "'GetFocus'", "'Idle'", "'ActivateApp' 1",
    "'DDE'", "33", "30", "'IDNToDate' 40000", "'DateToIDN' 2000 1 1", "'Flush'",
    "'Animate' 0", "'ContextMenu' 5 5", "'SetItemState' 1 1", "'AddItems' 'x'", "'Help'",
};

// Events bound to callbacks.
static const char *const GuiBoundTable[] = {
    "Select", "Close", "Configure", "MouseDown", "MouseUp", "KeyPress", "GotFocus", "LostFocus",
    "Change", "Timer", "Expose", "Scroll", "Spin", "CellMove", "All", "DropDown", "Create",
};

struct GuiGen {
    FuzzRandom rnd;

    static std::string quote(const std::string &s) { return fuzz_quote(s); }
    std::string name() { return rnd.pick(GuiNameTable); }
    std::string value() { return rnd.pick(GuiValueTable); }
    // A (name value) pair, now and then with a second value or none, or a positional value.
    std::string item() {
        int k = rnd.below(10);
        if (k == 0) return value();
        std::string p = std::string("('") + rnd.pick(GuiPropTable) + "'";
        if (k == 1) return p + ")";
        p += " " + value();
        if (k == 2) p += " " + value();
        return p + ")";
    }
    std::string items(int most) {
        std::string s;
        for (int i = rnd.below(most + 1); i > 0; i--) s += " " + item();
        return s;
    }
    std::string callback() {
        static const char *const table[] = {"'cb'", "'c0'", "'cm'", "'ce'", "'cn'", "1", "0", "'⍎n+←1'", "'cb&'"};
        return rnd.pick(table);
    }

    std::string line() {
        std::string o = quote(name());
        switch (rnd.below(16)) {
        case 0: case 1: case 2: case 3:
            return o + "⎕WC " + quote(rnd.pick(GuiClassTable)) + items(3);
        case 4: case 5: case 6:
            return o + "⎕WS" + items(2) + " " + item();
        case 7: case 8:
            // One property, two, or a request with an argument (TextSize and the like).
            if (rnd.chance(20)) return o + "⎕WG ⊂'" + std::string(rnd.pick(GuiPropTable)) + "' " + value();
            return o + "⎕WG " + (rnd.chance(70) ? quote(rnd.pick(GuiPropTable))
                                                : "'" + std::string(rnd.pick(GuiPropTable)) + "' '" + rnd.pick(GuiPropTable) + "'");
        case 9: {
            // An event or method as it is given, or with an awkward value after its items.
            static const char *const lefts[] = {"", "0 ", "1 ", "2 "};
            std::string e = std::string(rnd.pick(lefts)) + "⎕NQ " + o + " " + rnd.pick(GuiEventTable);
            return rnd.chance(30) ? e + " " + value() : e;
        }
        case 10:
            return o + "⎕WS 'Event' " + quote(rnd.pick(GuiBoundTable)) + " " + callback();
        case 11:
            return "⎕WN " + o;
        case 12:
            return "⎕EX " + o;
        case 13:
            return o + "⎕WS " + quote(rnd.pick(GuiPropTable)) + " " + value();
        case 14:
            // A wait that its own Timer ends; events queued before it run their callbacks.
            return "_←'TT'⎕WC'Timer' ('Interval' " + std::to_string(1 + rnd.below(100)) +
                   ") ('Event' 'Timer' 1) ⋄ ⎕DQ 'TT'" + (rnd.chance(50) ? " " + o : "");
        default:
            return o + "⎕WC 'Form'" + items(2) + " ⋄ " + quote(name()) + "⎕WC " + quote(rnd.pick(GuiClassTable)) + items(3);
        }
    }
};

static std::string gui_program(uint64_t seed, long k) {
    GuiGen g{FuzzRandom{seed * 0x2545F4914F6CDD1Dull + 11}};
    std::string p = "⍝ program " + std::to_string(k) + "\n" + GuiFixture;
    if (g.rnd.chance(25)) p += "'.'⎕WS(⊂'Event'),{⍵ 'cb'}¨'.'⎕WG'EventList'\n";
    for (int i = 6 + g.rnd.below(12); i > 0; i--) p += "FZ " + GuiGen::quote(g.line()) + "\n";
    return p + GuiClose + "'" + fuzz_sentinel(k) + "'\n";
}

int main(int argc, char **argv) {
    FuzzOptions o;
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_gui --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep] [-- args]\n");
        return 2;
    }
    // As the transcripts run: timers on the virtual clock, no presenter, the test font.
    setenv("QUORVA_CLOCK", "virtual", 1);
    setenv("QUORVA_PRESENTER", "none", 1);
    setenv("QUORVA_FONTS", "test", 1);
    o.args.insert(o.args.begin(), {"-DW", "-DS"});
    int failed = fuzz_run_programs(o, gui_program, "FUZZ-WSCHECK 0\n", "the workspace check failed");
    printf("%d programs, %d failing batches\n", o.count, failed);
    return failed ? 1 : 0;
}
