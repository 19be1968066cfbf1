// Factorial, gamma and the extended binomial on doubles, complex numbers and decimals, and the
// kernels of monadic ! and dyadic ! over them.
//
// Plan:
//  - One template, factor_template, holds every algorithm once; it is instantiated for doubles,
//    complex numbers and decimals through a record of that type's arithmetic, tables and limits
//    (DblNum, CpxNum, DecNum). Errors are DOMAIN ERRORs of source "factor_template" with the
//    same lines in all three.
//  - Factorial: x! is Γ(x+1). Integral arguments below 22 (decimals below 37) come from exact
//    tables; larger integral ones are the product 2 × 3 × … in increasing order. Other
//    arguments are reduced into [0.5, 1.5] by the recurrence of Γ and summed by the Taylor
//    series of ln Γ near 1 with a fixed number of terms (39 for doubles, 99 for decimals). A
//    complex argument whose imaginary part exceeds one half in magnitude is first split by
//    Gauss's multiplication formula so that every factor's imaginary part is within one half.
//  - Binomial: A!B is Γ(B+1) ÷ Γ(A+1) × Γ(B−A+1) with the limits at the poles. After the
//    symmetric exchange of A and B−A and a case analysis of which of A, B, B−A are negative
//    integers, an integral A below 150 is answered by Vandermonde's identity over binomials of
//    about B÷2 (products and sums only); anything else through the signed logarithms of the
//    three factorials, Stirling's series beyond the factorial's limit and a reflection by an
//    even shift for large negative arguments, so no factorial that could overflow is formed.
//  - The kernels: monadic ! is an item loop per type (a complex item with imaginary part 0 takes
//    the real factorial); dyadic ! has item loops, direct loops (upwards in the three shapes)
//    and pool chunk bodies (a complex pair with both imaginary parts 0 takes the real binomial).
//    Nothing keeps state between items: the routines use the thread's floating-point flags,
//    which they clear where they test them, and its decimal context.
//
// Routines: factor_template over the three arithmetics; dbl_factorial, z_factorial, dec_factorial
// with their …_gamma, …_gamma_reduce and …_gamma_near_one; dbl_binomial, z_binomial, dec_binomial,
// dbl_binomial_small, dbl_log_factorial (Stirling's series); the kernels darith_factorial_…,
// darith_binomial_…, sf_binom_….
#include <cmath>
#include <cstring>
#include <utility>

#include "convert_template.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpround.h"
#include "kernels/fpx.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

const char *const GAMMA_SOURCE = "factor_template";

[[noreturn]] void factor_error(int line) { err_raise(EN_DOMAIN, 0, 0, GAMMA_SOURCE, line); }

const int PRODUCT_LIMIT = 150;  // integral A below it takes the small path
const int REFLECT_SHIFT = -150;

// ---- Tables of the double and complex instances ----

const double FactorialTable[22] = {
    1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0, 40320.0, 362880.0, 3628800.0, 39916800.0,
    479001600.0, 6227020800.0, 87178291200.0, 1307674368000.0, 20922789888000.0,
    355687428096000.0, 6402373705728000.0, 1.21645100408832e+17, 2.43290200817664e+18,
    5.109094217170944e+19,
};

// g(k) = (−1)^k (ζ(k) − 1) ÷ k for k = 2 … 40: the series of ln Γ(1 + b).
const double GammaSeriesTable[39] = {
    0.3224670334241132, -0.0673523010531981, 0.020580808427784546, -0.007385551028673986,
    0.0028905103307415234, -0.001192753911703261, 0.0005096695247430425, -0.00022315475845357939,
    9.945751278180853e-05, -4.492623673813314e-05, 2.050721277567069e-05, -9.439488275268397e-06,
    4.374866789907488e-06, -2.039215753801366e-06, 9.55141213040742e-07, -4.492469198764566e-07,
    2.1207184805554665e-07, -1.0043224823968099e-07, 4.7698101693639804e-08, -2.2711094608943164e-08,
    1.0838659214896955e-08, -5.183475041970047e-09, 2.4836745438024785e-09, -1.1921401405860912e-09,
    5.731367241678862e-10, -2.7595228851242334e-10, 1.330476437424449e-10, -6.4229645638381e-11,
    3.1044247747322276e-11, -1.5021384080754142e-11, 7.275974480239079e-12, -3.527742476575915e-12,
    1.711991790559618e-12, -8.315385841420285e-13, 4.04220052528944e-13, -1.9664756310966165e-13,
    9.573630387838556e-14, -4.6640760264283744e-14, 2.2737369600659724e-14,
};

// Stirling's series of Γ(x+1) ÷ √(2πx)(x÷e)^x in powers of 1÷x: 1, 1÷12, 1÷288, ¯139÷51840 …
const double StirlingTable[16] = {
    1.0, 0.08333333333333333, 0.003472222222222222, -0.0026813271604938273,
    -0.00022947209362139917, 0.0007840392217200666, 6.972813758365857e-05, -0.0005921664373536939,
    -5.171790908260592e-05, 0.0008394987206720873, 7.204895416020011e-05, -0.0019144384985654776,
    -0.00016251626278391583, 0.00640336283380807, 0.0005401647678926045, -0.02952788094569912,
};

const double ONE_MINUS_GAMMA = 0.42278433509846713;  // 1 − Euler's constant
const double LIMIT = 170.62437695630268;             // x! is finite below it
const double TWO_PI = 6.283185307179586;

// ---- Tables of the decimal instance, made once from their digits ----

const char *const DecFactorialText[37] = {
    "1", "1", "2", "6", "24", "120", "720", "5040", "40320", "362880", "3628800", "39916800",
    "479001600", "6227020800", "87178291200", "1307674368000", "20922789888000",
    "355687428096000", "6402373705728000", "121645100408832000", "2432902008176640000",
    "51090942171709440000", "1124000727777607680000", "25852016738884976640000",
    "620448401733239439360000", "15511210043330985984000000", "403291461126605635584000000",
    "10888869450418352160768000000", "304888344611713860501504000000",
    "8841761993739701954543616000000", "265252859812191058636308480000000",
    "8222838654177922817725562880000000", "263130836933693530167218012160000000",
    "8683317618811886495518194401280000000", "295232799039604140847618609643520000000",
    "10333147966386144929666651337523200000000", "371993326789901217467999448150835200000000",
};
const char *const DecGammaSeriesText[99] = {
    "0.3224670334241132182362075833230126", "-0.06735230105319809513324605383715000",
    "0.02058080842778454787900092413529198", "-0.007385551028673985266273097291406834",
    "0.002890510330741523285752988298486755", "-0.001192753911703260977113935692828109",
    "0.0005096695247430424223356548135815582", "-0.0002231547584535793797614188036013401",
    "0.00009945751278180853371459589003190170", "-0.00004492623673813314170020750240635786",
    "0.00002050721277567069155316650397830591", "-0.000009439488275268395903987425104415055",
    "0.000004374866789907487804181793223952411", "-0.000002039215753801366236781900709670839",
    "0.0000009551412130407419832857179772951265", "-0.0000004492469198764566043294290331193655",
    "0.0000002120718480555466586923135901077628", "-0.0000001004322482396809960872083050053344",
    "0.00000004769810169363980565760193417246730", "-0.00000002271109460894316491031998116062124",
    "0.00000001083865921489695409107491757968159", "-0.000000005183475041970046655121248647057669",
    "0.000000002483674543802478317185008663991718", "-0.000000001192140140586091207442548202774640",
    "0.0000000005731367241678862013330194857961011", "-0.0000000002759522885124233145178149692816341",
    "0.0000000001330476437424448948149715720858008", "-6.422964563838100022082448087644648e-11",
    "3.104424774732227276239215783404066e-11", "-1.502138408075414217093301048780668e-11",
    "7.275974480239079662504549924814047e-12", "-3.527742476575915083615072228655483e-12",
    "1.711991790559617908601084114443031e-12", "-8.315385841420284819798357793954418e-13",
    "4.042200525289440065536008957032895e-13", "-1.966475631096616490411045679010286e-13",
    "9.573630387838555763782200936508615e-14", "-4.664076026428374224576492565974577e-14",
    "2.273736960065972320633279596737272e-14", "-1.109139947083452201658320007192334e-14",
    "5.413659156725363131492432328520693e-15", "-2.643880017860994998486290320990480e-15",
    "1.291895906278996729381177947164561e-15", "-6.315935504198448567677941566539249e-16",
    "3.089316266963392776050936335160769e-16", "-1.511793062810819726144117974458894e-16",
    "7.401486856952320152705144862623631e-17", "-3.625218048120653729537446968163836e-17",
    "1.776356842186163180619218277278277e-17", "-8.707631574791790910191707726015924e-18",
    "4.270088559227003815383307873470488e-18", "-2.094760424794464403246310509285628e-18",
    "1.027984282378792822911803072316561e-18", "-5.046468294792953041057513552461945e-19",
    "2.478176394593791564792695519017897e-19", "-1.217349807814763806569488653728037e-19",
    "5.981805089941245904731502579498853e-20", "-2.940209281436570461099954186334908e-20",
    "1.445602896686655621390342511223825e-20", "-7.109522442656804077863973058862691e-21",
    "3.497426362898741588732113174711265e-21", "-1.720955829355938740160747804041489e-21",
    "8.470329472588508454560469381857240e-22", "-4.170008355728413587622494326076579e-22",
    "2.053413205469873421437156666185898e-22", "-1.011382623588834193730641603217416e-22",
    "4.982546748559995320714269265368878e-23", "-2.455167963057679949864482242209945e-23",
    "1.210047067506714049749570372740310e-23", "-5.965020755313849785721507723039344e-24",
    "2.941086622411381572005846444191670e-24", "-1.450398882284963541406164594416219e-24",
    "7.153994486945770707856638247187170e-25", "-3.529303946893137281512155578938495e-25",
    "1.741432868532761947775593454071709e-25", "-8.594084286265459827734084847153532e-26",
    "4.241951859246373831983277415787698e-26", "-2.094128133045665374974586933140568e-26",
    "1.033975765691293050458888202093009e-26", "-5.106053163907606081493064759886594e-27",
    "2.521892111442166712678009657740116e-27", "-1.245753934567815782323385011053718e-27",
    "6.154617652924323000488253829328037e-28", "-3.041105193209663844856190318641203e-28",
    "1.502871752458263569811758850968822e-28", "-7.427986822494864141882761104738123e-29",
    "3.671788940665074302425925134121202e-29", "-1.815266442575991596860686972702503e-29",
    "8.975484077181291147954153540378777e-30", "-4.438426192012726182002486607676718e-30",
    "2.195091214528032988216046354964462e-30", "-1.085744041594510917593467817214091e-30",
    "5.370967865334548612856139545264532e-31", "-2.657215680744460867860457046101703e-31",
    "1.314768175368353025391041631330953e-31", "-6.506069321410406696580009684879591e-32",
    "3.219840429473517590928409406617140e-32", "-1.593658394385882441054982609107030e-32",
    "7.888609052210118073520537827660414e-33",
};
const char *const DecStirlingText[24] = {
    "1.000000000000000000000000000000000", "0.08333333333333333333333333333333333",
    "0.003472222222222222222222222222222222", "-0.002681327160493827160493827160493827",
    "-0.0002294720936213991769547325102880658", "0.0007840392217200666274740348814422888",
    "0.00006972813758365857774293988285757833", "-0.0005921664373536938828648362256044012",
    "-0.00005171790908260592193370578430020588", "0.0008394987206720872799933575167649834",
    "0.00007204895416020010559085719302250151", "-0.001914438498565477526500898858328523",
    "-0.0001625162627839158168986351239802710", "0.006403362833808069794823638090265796",
    "0.0005401647678926045151804675085702417", "-0.02952788094569912050544065105469382",
    "-0.002481743600264997730915658368743464", "0.1795401170612348561076994077222263",
    "0.01505611304002642441238422187713113", "-1.391801093265337481399147763542273",
    "-0.1165462765994632008507340369071480", "13.39798545514258921762693043201967",
    "1.120804464289911606862639400139924", "-156.8014127040227263728236984460412",
};

struct DecTables {
    decQuad factorial[37];
    decQuad series[99];
    decQuad stirling[24];
    decQuad one_minus_gamma;
};

decQuad dec_from_text(const char *s) {
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECIMAL128);
    decQuad q;
    decQuadFromString(&q, s, &ctx);
    return q;
}

const DecTables &dec_tables() {
    static const DecTables t = [] {
        DecTables d;
        for (int i = 0; i < 37; i++) d.factorial[i] = dec_from_text(DecFactorialText[i]);
        for (int i = 0; i < 99; i++) d.series[i] = dec_from_text(DecGammaSeriesText[i]);
        for (int i = 0; i < 24; i++) d.stirling[i] = dec_from_text(DecStirlingText[i]);
        d.one_minus_gamma = dec_from_text("0.4227843350984671393934879099175976");
        return d;
    }();
    return t;
}

constexpr decQuad DEC_LIMIT = decq_make(false, -12, 2123549956662463);

// ---- The three number types ----

// Doubles.
struct DblNum {
    typedef double T;
    static const bool COMPLEX = false;
    static T num(int32_t v) { return v; }
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    static T div_int(T a, int32_t j) { return a / j; }
    static T neg(T a) { return -a; }
    static T half() { return 0.5; }
    static bool integral(T x) { return fp_floor(x) == x; }
    static bool below(T a, T b) { return a < b; }
    static bool odd(T x) { return integral(x) && std::fmod(x, 2) != 0; }
    static T floor(T x) { return fp_floor(x); }
    static int32_t nearest(T x) { return (int32_t)fp_round(x); }
    static bool equals(T x, int32_t n) { return x == n; }
    static int32_t to_int(T x) { return (int32_t)x; }
    static T ln_abs(T x) { return std::log(std::fabs(x)); }
    static T exp(T x) { return std::exp(x); }
    static bool not_finite(T x) { return !std::isfinite(x); }
    static bool beyond_limit(T x) { return std::fabs(x) >= LIMIT; }
    static bool beyond_gamma_limit(T y) { return std::fabs(y - 1) >= LIMIT; }
    static bool from_table(T x, T *r) {
        if (x >= 22) return false;
        *r = FactorialTable[(int)x];
        return true;
    }
    static int series_terms() { return 39; }
    static T series(int i) { return GammaSeriesTable[i]; }
    static int stirling_terms() { return 16; }
    static T stirling(int i) { return StirlingTable[i]; }
    static T one_minus_gamma() { return ONE_MINUS_GAMMA; }
    static T two_pi() { return TWO_PI; }
};

// Complex numbers: integral means a real integral part and imaginary part 0; comparisons and
// limits look at the real part, the limits also at the imaginary part.
struct CpxNum {
    typedef Cpx T;
    static const bool COMPLEX = true;
    static T num(int32_t v) { return Cpx{(double)v, 0}; }
    static T add(T a, T b) { return Cpx{a.re + b.re, a.im + b.im}; }
    static T sub(T a, T b) { return Cpx{a.re - b.re, a.im - b.im}; }
    static T mul(T a, T b) { return Cpx{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
    static T div(T a, T b) {
        T z;
        z_div(a.re, a.im, b.re, b.im, &z.re);
        return z;
    }
    static T div_int(T a, int32_t j) { return Cpx{a.re / j, a.im / j}; }  // as Smith's by j+0i
    static T neg(T a) { return Cpx{-a.re, -a.im}; }
    static T half() { return Cpx{0.5, 0}; }
    static bool integral(T x) { return x.im == 0 && DblNum::integral(x.re); }
    static bool below(T a, T b) { return a.re < b.re; }
    static bool odd(T x) { return x.im == 0 && DblNum::odd(x.re); }
    static T floor(T x) { return Cpx{fp_floor(x.re), 0}; }
    static int32_t nearest(T x) { return (int32_t)std::nearbyint(x.re); }
    static bool equals(T x, int32_t n) { return x.re == n && x.im == 0; }
    static int32_t to_int(T x) { return (int32_t)x.re; }
    static T ln_abs(T x) {
        T z;
        z_log(x.re, x.im, &z.re);
        return z;
    }
    static T exp(T x) {
        T z;
        z_exp(x.re, x.im, &z.re);
        return z;
    }
    static bool not_finite(T x) { return !std::isfinite(x.re) && !std::isfinite(x.im); }
    static bool beyond_limit(T x) { return std::fabs(x.re) >= LIMIT || std::fabs(x.im) >= LIMIT; }
    static bool beyond_gamma_limit(T y) {
        return std::fabs(y.re - 1) >= LIMIT || std::fabs(y.im - 1) >= LIMIT;
    }
    static bool from_table(T x, T *r) {
        if (x.re >= 22) return false;
        *r = Cpx{FactorialTable[(int)x.re], 0};
        return true;
    }
    static int series_terms() { return 39; }
    static T series(int i) { return Cpx{GammaSeriesTable[i], 0}; }
    static int stirling_terms() { return 16; }
    static T stirling(int i) { return Cpx{StirlingTable[i], 0}; }
    static T one_minus_gamma() { return Cpx{ONE_MINUS_GAMMA, 0}; }
    static T two_pi() { return Cpx{TWO_PI, 0}; }
};

// Decimals, in the calling thread's context.
struct DecNum {
    typedef decQuad T;
    static const bool COMPLEX = false;
    static T num(int32_t v) {
        T z;
        return *decQuadFromInt32(&z, v);
    }
    static T add(const T &a, const T &b) {
        T z;
        return *decQuadAdd(&z, &a, &b, dec_context());
    }
    static T sub(const T &a, const T &b) {
        T z;
        return *decQuadSubtract(&z, &a, &b, dec_context());
    }
    static T mul(const T &a, const T &b) {
        T z;
        return *decQuadMultiply(&z, &a, &b, dec_context());
    }
    static T div(const T &a, const T &b) {
        T z;
        return *decQuadDivide(&z, &a, &b, dec_context());
    }
    static T div_int(const T &a, int32_t j) { return div(a, num(j)); }
    static T neg(const T &a) {
        T z;
        return *decQuadMinus(&z, &a, dec_context());
    }
    static T half() { return decq_make(false, -1, 5); }
    // -1, 0 or 1 as a compares with b (2 with a NaN).
    static int order(const T &a, const T &b) {
        T c;
        decQuadCompare(&c, &a, &b, dec_context());
        if (decQuadIsNaN(&c)) return 2;
        return decQuadIsZero(&c) ? 0 : decQuadIsSigned(&c) ? -1 : 1;
    }
    static T floor(const T &x) {
        T z;
        return *decQuadToIntegralValue(&z, &x, dec_context(), DEC_ROUND_FLOOR);
    }
    static bool integral(const T &x) { return order(floor(x), x) == 0; }
    static bool below(const T &a, const T &b) { return order(a, b) == -1; }
    static bool odd(const T &x) {
        T r, two = num(2);
        if (!integral(x)) return false;
        decQuadRemainder(&r, &x, &two, dec_context());
        return !decQuadIsZero(&r);
    }
    static int32_t nearest(const T &x) {
        T t;
        decQuadToIntegralExact(&t, &x, dec_context());
        return decQuadToInt32(&t, dec_context(), DEC_ROUND_DOWN);
    }
    static bool equals(const T &x, int32_t n) { return order(x, num(n)) == 0; }
    static int32_t to_int(const T &x) { return decQuadToInt32(&x, dec_context(), DEC_ROUND_DOWN); }
    static T ln_abs(const T &x) {
        T a, z;
        decQuadAbs(&a, &x, dec_context());
        return *dec_ln(&z, &a);
    }
    static T exp(const T &x) {
        T z;
        return *dec_exp(&z, &x);
    }
    static bool not_finite(const T &x) { return !decQuadIsFinite(&x); }
    static bool beyond_limit(const T &x) {
        return !below(neg(DEC_LIMIT), x) || !below(x, DEC_LIMIT);
    }
    static bool beyond_gamma_limit(const T &y) {
        T one = num(1);
        return !below(y, add(one, DEC_LIMIT)) || !below(sub(one, DEC_LIMIT), y);
    }
    static bool from_table(const T &x, T *r) {
        int32_t i;
        if (!below(x, num(37)) || !dec_get_int32(&x, &i)) return false;
        *r = dec_tables().factorial[i];
        return true;
    }
    static int series_terms() { return 99; }
    static T series(int i) { return dec_tables().series[i]; }
    static int stirling_terms() { return 24; }
    static T stirling(int i) { return dec_tables().stirling[i]; }
    static T one_minus_gamma() { return dec_tables().one_minus_gamma; }
    static T two_pi() { return mul(num(2), dec_pi()); }
};

// The signed logarithm of |x!| (the complex instance keeps the phase in the logarithm and
// its sign is always 1).
template <class T> struct SignedLog {
    int32_t sign;
    T log;
};

// ---- factor_template ----

template <class N> struct FactorTemplate {
    typedef typename N::T T;

    // x!: line 349 at or beyond the limit, 351 for a negative integer, 363 for a flag, 365
    // for a result that is not finite.
    static T factorial(const T &x) {
        if (N::beyond_limit(x)) factor_error(349);
        T r;
        if (N::integral(x)) {
            if (N::below(x, N::num(0))) factor_error(351);
            if (!N::from_table(x, &r)) r = gamma(N::add(x, N::num(1)));
        } else {
            r = gamma(N::add(x, N::num(1)));
        }
        if (fp_clear_exceptions()) factor_error(363);
        if (N::not_finite(r)) factor_error(365);
        return r;
    }

    // Γ(y) after its checks: line 314 at a pole, 315 beyond the limit.
    static T gamma(const T &y) {
        if (N::integral(y) && N::below(y, N::num(1))) factor_error(314);
        if (N::beyond_gamma_limit(y)) factor_error(315);
        if constexpr (N::COMPLEX) {
            double c = fp_ceil(std::fabs(2 * y.im));
            if (c >= 2) return gamma_multiplication(y, (int32_t)c);
        }
        return gamma_reduce(y);
    }

    // Γ(y) = (2π)^((1−n)÷2) × n^(y−½) × Π Γ(y÷n + i÷n): every factor's imaginary part within ½.
    static T gamma_multiplication(const T &y, int32_t n) {
        T w = N::div(y, N::num(n));
        T nw, nn = N::num(n);
        z_power(&nn.re, &w.re, &nw.re);
        T m = N::mul(Cpx{1 / std::sqrt(TWO_PI), 0}, nw);
        T a = N::num(1);
        for (int32_t i = 0; i < n; i++) {
            T v = gamma_reduce(Cpx{w.re + (double)i / n, w.im});
            a = N::mul(N::mul(m, v), a);
        }
        return N::mul(Cpx{std::sqrt(TWO_PI / n), 0}, a);
    }

    // Γ(y) by the recurrence into [0.5, 1.5], or the product for an integral y.
    static T gamma_reduce(const T &y) {
        int32_t n = N::nearest(y);
        if (N::equals(y, n)) {
            T p = N::num(1);
            for (int32_t k = 2; k < n; k++) p = N::mul(p, N::num(k));
            return p;
        }
        int32_t b = n - 1;
        T g = gamma_near_one(N::sub(y, N::num(b)));
        if (b == 0) return g;
        if (b > 0) {
            T p = N::sub(y, N::num(1));
            for (int32_t k = 2; k <= b; k++) p = N::mul(N::sub(y, N::num(k)), p);
            return N::mul(p, g);
        }
        T q = y;
        for (int32_t k = 1; k <= -b - 1; k++) q = N::mul(N::add(y, N::num(k)), q);
        return N::div(g, q);
    }

    // Γ(x) for x within ½ of 1: ln Γ(1+b) = −ln(1+b) + (1−γ)b + Σ g(k) b^k.
    static T gamma_near_one(const T &x) {
        T b = N::sub(x, N::num(1)), s = N::num(0);
        for (int i = N::series_terms() - 1; i >= 0; i--) s = N::add(N::mul(s, b), N::series(i));
        T e = N::sub(N::mul(N::mul(b, b), s), N::ln_abs(x));
        return N::exp(N::add(e, N::mul(N::one_minus_gamma(), b)));
    }

    // A!B.
    static T binomial(T a, T b) {
        T h = N::sub(b, a), zero = N::num(0);
        if (N::integral(h) && (N::below(h, a) || !N::integral(a))) std::swap(a, h);
        auto negint = [&](const T &x) { return N::integral(x) && N::below(x, zero); };
        int s = 4 * negint(a) + 2 * negint(b) + negint(h);
        bool negate = false;
        switch (s) {
        case 4:
        case 7: return zero;  // a pole of the denominator the numerator does not cancel
        case 2: factor_error(464);
        case 6: {
            negate = N::odd(h);
            T minus_one = N::num(-1), na = h, nb = N::sub(minus_one, a), nh = N::sub(minus_one, b);
            a = na;
            b = nb;
            h = nh;
            break;
        }
        default: break;  // 1, 3 and 5 cannot arise after the exchange
        }
        T r;
        if (N::integral(a) && !N::below(a, zero) && N::below(a, N::num(PRODUCT_LIMIT))) {
            r = binomial_small(a, b);
        } else {
            SignedLog<T> la = log_factorial(a), lb = log_factorial(b), lh = log_factorial(h);
            r = N::exp(N::sub(N::sub(lb.log, la.log), lh.log));
            if (la.sign * lb.sign * lh.sign == -1) r = N::neg(r);
            if (fp_clear_exceptions()) factor_error(491);
            if (N::not_finite(r)) factor_error(494);
        }
        return negate ? N::neg(r) : r;
    }

    // The binomial of n over the integer k (0 ≤ k < 150) by Vandermonde's identity over f = n÷2
    // (or (n−1)÷2 and f+1 for an odd integer n).
    static T binomial_small(const T &kk, const T &n) {
        int32_t k = N::to_int(kk);
        if (k == 0) return N::num(1);
        if (k == 1) return n;
        bool odd = N::odd(n);
        T f = N::mul(odd ? N::sub(n, N::num(1)) : n, N::half());
        T c[PRODUCT_LIMIT];
        c[0] = N::num(1);
        c[1] = f;
        T factor = f;
        for (int32_t j = 2; j <= k; j++) {
            factor = N::sub(factor, N::num(1));
            c[j] = N::div_int(N::mul(factor, c[j - 1]), j);
        }
        T r;
        if (odd) {
            T f1 = N::add(f, N::num(1));
            r = N::add(N::add(c[k], c[k - 1]), N::add(N::mul(f1, c[k - 1]), c[k]));
            int32_t i = 1;
            for (; i <= k - 2 - i; i++) {
                T left = N::add(N::mul(N::add(c[k - 1 - i], c[k - i]), c[i]), r);
                r = N::add(left, N::mul(N::add(c[i], c[i + 1]), c[k - 1 - i]));
            }
            if (k % 2) {
                int32_t j = (k - 1) / 2;
                r = N::add(N::mul(N::add(c[j], c[j + 1]), c[j]), r);
            }
            return r;
        }
        r = c[k];
        for (int32_t j = 1; j < k - j; j++) r = N::add(N::mul(c[j], c[k - j]), r);
        r = N::add(r, r);
        if (k % 2 == 0) r = N::add(N::mul(c[k / 2], c[k / 2]), r);
        return r;
    }

    // The sign and logarithm of x! without forming a factorial that could overflow.
    static SignedLog<T> log_factorial(const T &x) {
        T zero = N::num(0);
        if (!N::beyond_limit(x)) {
            T v = factorial(x);
            int32_t sign = !N::COMPLEX && N::below(v, zero) ? -1 : 1;
            return SignedLog<T>{sign, N::ln_abs(v)};
        }
        if (!N::below(x, zero)) return SignedLog<T>{1, log_factorial_stirling(x)};
        // |x!| × |(−1−x)!| = π ÷ |sin πx| has period 1: shift x by an even integer into
        // [−150, −148), where the factorial is finite.
        T fl = N::floor(x), m = N::sub(N::num(REFLECT_SHIFT), fl), e = N::add(x, m);
        if (N::odd(m)) e = N::add(e, N::num(1));
        T v = factorial(e), minus_one = N::num(-1);
        T shift = N::sub(log_factorial_stirling(N::sub(minus_one, x)),
                         log_factorial_stirling(N::sub(minus_one, e)));
        return SignedLog<T>{N::odd(fl) ? 1 : -1, N::sub(N::ln_abs(v), shift)};
    }

    // ln x! for a large x by Stirling's series: ½(ln 2π + ln x) + (ln x − 1)x + ln S.
    static T log_factorial_stirling(const T &x) {
        T t = N::ln_abs(x), one = N::num(1);
        T a = N::mul(N::add(N::ln_abs(N::two_pi()), t), N::half());
        return N::add(N::add(a, N::mul(N::sub(t, one), x)), N::ln_abs(stirling_series(x)));
    }

    // c0 + c1÷x + c2÷x² + … by Horner in 1÷x.
    static T stirling_series(const T &x) {
        T r = N::div(N::num(1), x), s = N::num(0);
        for (int i = N::stirling_terms() - 1; i >= 0; i--) s = N::add(N::mul(s, r), N::stirling(i));
        return s;
    }
};

typedef FactorTemplate<DblNum> DblFactor;
typedef FactorTemplate<CpxNum> CpxFactor;
typedef FactorTemplate<DecNum> DecFactor;

Cpx cpx_factorial(const Cpx &z) {
    if (z.im == 0) return Cpx{DblFactor::factorial(z.re), 0};
    return CpxFactor::factorial(z);
}

Cpx cpx_binomial(const Cpx &a, const Cpx &b) {
    if (a.im == 0 && b.im == 0) return Cpx{DblFactor::binomial(a.re, b.re), 0};
    return CpxFactor::binomial(a, b);
}

decQuad dec_binomial_pair(const decQuad &a, const decQuad &b) { return DecFactor::binomial(a, b); }

}  // namespace

// ---- The routines of each instance ----

double dbl_factorial(double x) { return DblFactor::factorial(x); }
double dbl_gamma(double y) { return DblFactor::gamma(y); }
double dbl_gamma_reduce(double y) { return DblFactor::gamma_reduce(y); }
double dbl_gamma_near_one(double x) { return DblFactor::gamma_near_one(x); }
double dbl_binomial(double a, double b) { return DblFactor::binomial(a, b); }
double dbl_binomial_small(double k, double n) { return DblFactor::binomial_small(k, n); }
double dbl_log_factorial(double x, int32_t *sign) {
    SignedLog<double> l = DblFactor::log_factorial(x);
    *sign = l.sign;
    return l.log;
}

void z_factorial(double out[2], const double z[2]) {
    Cpx r = CpxFactor::factorial(Cpx{z[0], z[1]});
    out[0] = r.re;
    out[1] = r.im;
}

void z_binomial(double out[2], const double a[2], const double b[2]) {
    Cpx r = CpxFactor::binomial(Cpx{a[0], a[1]}, Cpx{b[0], b[1]});
    out[0] = r.re;
    out[1] = r.im;
}

decQuad *dec_factorial(decQuad *out, const decQuad *x) {
    *out = DecFactor::factorial(*x);
    return out;
}

decQuad *dec_binomial(decQuad *out, const decQuad *a, const decQuad *b) {
    *out = DecFactor::binomial(*a, *b);
    return out;
}

// ---- Kernels of monadic ! ----

void darith_factorial_dbl(int64_t n) { sf_mono_items<double, double>(n, dbl_factorial); }
void darith_factorial_z(int64_t n) { sf_mono_items<Cpx, Cpx>(n, cpx_factorial); }
void darith_factorial_dec(int64_t n) {
    sf_mono_items<decQuad, decQuad>(n, [](const decQuad &x) { return DecFactor::factorial(x); });
}

// ---- Kernels of dyadic ! ----

void darith_binomial_dbl(int64_t n) { sf_pair_items<double, double>(n, dbl_binomial); }
void sf_binom_f64_chunk(ParJob *job) { sf_pool_chunk<double, double>(job, dbl_binomial); }
void sf_binom_f64_direct() { sf_pool_direct<double, double>(sf_binom_f64_chunk, dbl_binomial); }

void darith_binomial_z(int64_t n) { sf_pair_items<Cpx, Cpx>(n, cpx_binomial); }
void sf_binom_cpx_chunk(ParJob *job) { sf_pool_chunk<Cpx, Cpx>(job, cpx_binomial); }
void sf_binom_cpx_direct() { sf_pool_direct<Cpx, Cpx>(sf_binom_cpx_chunk, cpx_binomial); }

void darith_binomial_dec(int64_t n) { sf_pair_items<decQuad, decQuad>(n, dec_binomial_pair); }
void sf_binom_dec_chunk(ParJob *job) { sf_pool_chunk<decQuad, decQuad>(job, dec_binomial_pair); }
void sf_binom_dec_direct() {
    sf_pool_direct<decQuad, decQuad>(sf_binom_dec_chunk, dec_binomial_pair);
}
