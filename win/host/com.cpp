// The COM layer's shared constants.
#include "host/com.h"

#include <cstring>

const ComGuid IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A,
                                      {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

bool com_guid_equal(const ComGuid &a, const ComGuid &b) { return memcmp(&a, &b, sizeof a) == 0; }
