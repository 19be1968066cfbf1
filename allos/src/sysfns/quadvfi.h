// ⎕VFI: numbers read out of a character vector, field by field, with their validity.
//
// Routines: quad_vfi; fields by blanks or by the separators of the left argument (vfi_is_separator,
// vfi_field_length); one number per field through num_parse_field; one template per character
// width.
#pragma once

#include <cstdint>

// The handler: R in Rarg, optional separators in Larg; (validity)(values) in Rslt.
void quad_vfi();

// True when c is one of the separators of the running ⎕VFI (false when there are none).
bool vfi_is_separator(uint32_t c);
// Installs the separators vfi_is_separator tests (n may be 0).
void vfi_set_separators(const char32_t *chars, int64_t n);

// The values vector's element type after a value of the kind (NumKind) meets one of the type:
// type itself when the value fits, else the type it must change to (-1: none holds both).
int vfi_value_type(int type, uint32_t kind);
// Stores a value (null: an invalid field, 0) as item i of a values vector of the type, which
// holds it (vfi_value_type).
struct NumValue;
void vfi_store_value(void *values, int64_t i, int type, const NumValue *v);

constexpr char VFI_SOURCE[] = "quadvfi";
constexpr char VFI_TEMPLATE_SOURCE[] = "quadvfi_template";
enum VfiLine {
    VFI_LINE_DYADIC_MEMORY = 170, VFI_LINE_NOT_CHAR = 202, VFI_LINE_RANK = 204,
    VFI_LINE_LEFT_NOT_CHAR = 209, VFI_LINE_LEFT_RANK = 211, VFI_LINE_DYADIC_TYPE = 227,
    VFI_LINE_MONADIC_TYPE = 248, VFI_LINE_MONADIC_MEMORY = 310,
};
