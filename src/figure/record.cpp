// Encoding a figure into a FigureRecord, field by field from the offset table; store.
#include "figure/record.h"

#include <type_traits>

namespace {

// Taking v by reference keeps an array's size in T, so a text slot's length comes from the field
// itself. Integers match no branch and would be dropped, hence putI32 and put16.
template <typename T> void putField(FigureRecord& r, int o, const T& v) {
    if constexpr (std::is_same_v<T, double>) {
        putD(r, o, v);
    } else if constexpr (std::is_same_v<T, double[6]>) {
        for (int i = 0; i < 6; i++) putD(r, o + 8 * i, v[i]);
    } else if constexpr (std::is_array_v<T>) {
        putText(r, o, v, int(std::extent_v<T>));
    }
}

}  // namespace

void encodeRecord(const Figure& f, FigureRecord& rec) {
#define D(name, o) putField(rec, o, f.name);
#define D6(name, o) putField(rec, o, f.name);
#define T(name, o) putField(rec, o, f.name);
#define I32(name, o) putI32(rec, o, f.name);
#define I16(name, o) put16(rec, o, f.name);
#define U16(name, o) put16(rec, o, f.name);
#define KORVO_STORE(name, offset, kind) kind(name, offset)
    // Saved first because the table below overwrites all three; they go back unless invert is 1.
    const double ox = getD(rec, off::Ox), oy = getD(rec, off::Oy), rad = getD(rec, off::radius);
    KORVO_RECORD_FIELDS(KORVO_STORE)
    put16(rec, off::version, kRecordVersion);
    // The inversion circle is only written while inversion is on.
    if (f.invert != 1) {
        putD(rec, off::Ox, ox);
        putD(rec, off::Oy, oy);
        putD(rec, off::radius, rad);
    }
    // Null once a corner differs from the region's stamp, so a stale region is not recorded.
    rec.deep = deepRegionOf(f);
    // The 16-bit slot keeps only the low bits: 40000 would read back as -25536, so the full count
    // goes here.
    rec.longiterations = f.iterations > kRecordIterationsMax ? f.iterations : 0;
#undef KORVO_STORE
#undef D
#undef D6
#undef T
#undef I32
#undef I16
#undef U16
}

void store(FigureRecord& rec) {
    // encodeRecord cannot change its const figure, so the live version is set here to match the
    // record.
    fig.version = kRecordVersion;
    encodeRecord(fig, rec);
}
