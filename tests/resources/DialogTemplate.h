#pragma once
// An extended dialog template (DLGTEMPLATEEX) read field by field, so that a
// test can compare every stored value, including those that the dialog
// manager would quietly accept in another form.
#include <cstdint>
#include <string>
#include <vector>

// A name-or-ordinal field: an ordinal is shown as "#<number>", a name as is.
using NameOrOrdinal = std::wstring;

struct DialogControl {
    uint32_t helpId;
    uint32_t exStyle;
    uint32_t style;
    int16_t x, y, cx, cy;
    uint32_t id;
    NameOrOrdinal windowClass;
    NameOrOrdinal text;
    uint16_t extraCount;
};

struct DialogTemplate {
    uint16_t version;
    uint16_t signature;
    uint32_t helpId;
    uint32_t exStyle;
    uint32_t style;
    int16_t x, y, cx, cy;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::wstring caption;
    uint16_t pointSize;
    uint16_t weight;
    uint8_t italic;
    uint8_t charset;
    std::wstring typeface;
    std::vector<DialogControl> controls;
    size_t bytesRead;  // where the last control ends
};

// Throws std::runtime_error when the bytes end before the template does.
DialogTemplate parseDialogTemplate(const std::vector<uint8_t>& bytes);
