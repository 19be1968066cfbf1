// The hyperbolic CORDIC engine: its constants, the conversions between decimal128 and 37-digit
// fixed point, vectoring and rotation.
#include "decimal/cordic.h"

#include <array>

#include "decimal/decimal.h"

namespace {

// hi × 10^19 + lo: the digits of a constant written in two parts.
constexpr Fixed37 fx(int64_t hi, uint64_t lo) {
    return (Fixed37)hi * (Fixed37)10000000000000000000ull + (Fixed37)lo;
}

// The shift of every iteration: 1 … 123, where 1, 4, 13, 40 and 121 (each 3k + 1 after the last)
// are repeated at once.
constexpr std::array<uint8_t, CORDIC_ITERATIONS> cordic_schedule() {
    std::array<uint8_t, CORDIC_ITERATIONS> s{};
    int n = 0, repeat = 1;
    for (int i = 1; i <= CORDIC_ANGLES; i++) {
        s[n++] = (uint8_t)i;
        if (i == repeat) {
            s[n++] = (uint8_t)i;
            repeat = 3 * repeat + 1;
        }
    }
    return s;
}
constexpr std::array<uint8_t, CORDIC_ITERATIONS> CordicSchedule = cordic_schedule();
static_assert(CordicSchedule[CORDIC_ITERATIONS - 1] == CORDIC_ANGLES);

constexpr decQuad DEC_TEN_19 = decq_make(false, 19, 1);
constexpr decQuad DEC_TEN_MINUS_37 = decq_make(false, -37, 1);

}  // namespace

const Fixed37 CordicAngleTable[CORDIC_ANGLES] = {
    fx(549306144334054845, 6976226184612628523ull), fx(255412811882995341, 6027570481518309674ull),
    fx(125657214140453038, 8425688652009358398ull), fx(62581571477003007, 1267650238622065957ull),
    fx(31260178490666994, 7640122451726488970ull), fx(15626271752052211, 3792017787516375527ull),
    fx(7812658951540420, 9103234712760401727ull), fx(3906269868396826, 531275633697077859ull),
    fx(1953127483532549, 9986507708868541753ull), fx(976562810441035, 8409644500298853263ull),
    fx(488281288805112, 8267610066262711604ull), fx(244140629850638, 5829279722521024437ull),
    fx(122070313106329, 8066029630787370894ull), fx(61035156325791, 2253171506097278910ull),
    fx(30517578134473, 9031487619584021427ull), fx(15258789063684, 2378930989364323233ull),
    fx(7629394531398, 297366218574175518ull), fx(3814697265643, 5037170772475010538ull),
    fx(1907348632814, 8129646346407915023ull), fx(953674316406, 5391205793296256212ull),
    fx(476837158203, 1611400724161884115ull), fx(238418579101, 5670175090520230892ull),
    fx(119209289550, 7818146886315028717ull), fx(59604644775, 3906955860789378585ull),
    fx(29802322387, 6953213232598672323ull), fx(14901161193, 8476573529074834040ull),
    fx(7450580596, 9238282628634354255ull), fx(3725290298, 4619140797329294282ull),
    fx(1862645149, 2309570334041161785ull), fx(931322574, 6154785158942645223ull),
    fx(465661287, 3077392578461580653ull), fx(232830643, 6538696289104572582ull),
    fx(116415321, 8269348144536509073ull), fx(58207660, 9134674072266282384ull),
    fx(29103830, 4567337036132894673ull), fx(14551915, 2283668518066416522ull),
    fx(7275957, 6141834259033204409ull), fx(3637978, 8070917129516601723ull),
    fx(1818989, 4035458564758300801ull), fx(909494, 7017729282379150393ull),
    fx(454747, 3508864641189575196ull), fx(227373, 6754432320594787598ull),
    fx(113686, 8377216160297393799ull), fx(56843, 4188608080148696899ull),
    fx(28421, 7094304040074348450ull), fx(14210, 8547152020037174225ull),
    fx(7105, 4273576010018587112ull), fx(3552, 7136788005009293556ull),
    fx(1776, 3568394002504646778ull), fx(888, 1784197001252323389ull),
    fx(444, 892098500626161695ull), fx(222, 446049250313080847ull),
    fx(111, 223024625156540424ull), fx(55, 5111512312578270212ull),
    fx(27, 7555756156289135106ull), fx(13, 8777878078144567553ull),
    fx(6, 9388939039072283776ull), fx(3, 4694469519536141888ull),
    fx(1, 7347234759768070944ull), fx(0, 8673617379884035472ull),
    fx(0, 4336808689942017736ull), fx(0, 2168404344971008868ull),
    fx(0, 1084202172485504434ull), fx(0, 542101086242752217ull),
    fx(0, 271050543121376109ull), fx(0, 135525271560688054ull),
    fx(0, 67762635780344027ull), fx(0, 33881317890172014ull),
    fx(0, 16940658945086007ull), fx(0, 8470329472543003ull),
    fx(0, 4235164736271502ull), fx(0, 2117582368135751ull),
    fx(0, 1058791184067875ull), fx(0, 529395592033938ull),
    fx(0, 264697796016969ull), fx(0, 132348898008484ull),
    fx(0, 66174449004242ull), fx(0, 33087224502121ull),
    fx(0, 16543612251061ull), fx(0, 8271806125530ull),
    fx(0, 4135903062765ull), fx(0, 2067951531383ull),
    fx(0, 1033975765691ull), fx(0, 516987882846ull),
    fx(0, 258493941423ull), fx(0, 129246970711ull),
    fx(0, 64623485356ull), fx(0, 32311742678ull),
    fx(0, 16155871339ull), fx(0, 8077935669ull),
    fx(0, 4038967835ull), fx(0, 2019483917ull),
    fx(0, 1009741959ull), fx(0, 504870979ull),
    fx(0, 252435490ull), fx(0, 126217745ull),
    fx(0, 63108872ull), fx(0, 31554436ull),
    fx(0, 15777218ull), fx(0, 7888609ull),
    fx(0, 3944305ull), fx(0, 1972152ull),
    fx(0, 986076ull), fx(0, 493038ull),
    fx(0, 246519ull), fx(0, 123260ull),
    fx(0, 61630ull), fx(0, 30815ull),
    fx(0, 15407ull), fx(0, 7704ull),
    fx(0, 3852ull), fx(0, 1926ull),
    fx(0, 963ull), fx(0, 481ull),
    fx(0, 241ull), fx(0, 120ull),
    fx(0, 60ull), fx(0, 30ull),
    fx(0, 15ull), fx(0, 8ull),
    fx(0, 4ull), fx(0, 2ull),
    fx(0, 1ull),
};

// Computed afresh to 37 fraction digits over the schedule above.
const Fixed37 CordicGainInverse = fx(1394297514237386952, 9821657538482225394ull);
const Fixed37 FIXED37_MINUS_HALF_LN10 = -fx(1151292546497022842, 89957273421821038ull);

Fixed37 dec_to_fixed(const decQuad *x) {
    if (!decQuadIsFinite(x)) return 0;  // never asked for; keeps the loops below bounded
    uint8_t d[DECQUAD_Pmax];
    int32_t e;
    bool negative = decQuadToBCD(x, &e, d) != 0;
    // Digit j weighs 10^(top − j) units; those of weight 10^−1 units and less are cut off.
    int top = DECQUAD_Pmax - 1 + e + 37;
    Fixed37 v = 0;
    int j = 0;
    for (; j < DECQUAD_Pmax && top - j >= 0; j++) v = v * 10 + d[j];
    for (int n = top - j + 1; n > 0; n--) v *= 10;
    return negative ? -v : v;
}

decQuad *fixed_to_dec(decQuad *r, Fixed37 v) {
    decContext *set = dec_context();
    unsigned __int128 m = v < 0 ? -(unsigned __int128)v : (unsigned __int128)v;
    const uint64_t TEN_19 = 10000000000000000000ull;
    decQuad hi, lo;
    dec_from_uint64(&hi, (uint64_t)(m / TEN_19));
    dec_from_uint64(&lo, (uint64_t)(m % TEN_19));
    decQuadMultiply(&hi, &hi, &DEC_TEN_19, set);  // exact: at most 20 digits
    decQuadAdd(r, &hi, &lo, set);                 // the one rounding
    decQuadMultiply(r, r, &DEC_TEN_MINUS_37, set);
    if (v < 0) decQuadMinus(r, r, set);
    return r;
}

void cordic_vector(CordicRegisters *r) {
    Fixed37 x = r->x, y = r->y, z = r->z;
    for (int k = 0; k < CORDIC_ITERATIONS; k++) {
        int i = CordicSchedule[k];
        Fixed37 xs = x >> i, ys = y >> i, a = CordicAngleTable[i - 1];
        if (y < 0) x += ys, y += xs, z -= a;
        else x -= ys, y -= xs, z += a;
    }
    *r = {x, y, z};
}

void cordic_rotate(CordicRegisters *r) {
    Fixed37 x = CordicGainInverse, y = 0, z = r->z;
    for (int k = 0; k < CORDIC_ITERATIONS; k++) {
        int i = CordicSchedule[k];
        Fixed37 xs = x >> i, ys = y >> i, a = CordicAngleTable[i - 1];
        if (z < 0) x -= ys, y -= xs, z += a;
        else x += ys, y += xs, z -= a;
    }
    *r = {x, y, z};
}
