// The direct way from a changed row's bytes to the text a transaction keeps of it: every
// column's value is formatted straight into the row's text, in the form the output keeps,
// with no value text per column, no conversion target and no second pass over the values.
//
//   report   the values joined by tabs, each in the report form (base/report_text.h),
//            "0x" before a binary value that is not NULL: what CaptureValues makes of the
//            renderers' texts
//   sql      the values one after the other, with where each ends (one text per column,
//            empty for NULL), each as the SQL writer writes it (log/sql_text.h): a number
//            as it is, a char, datetime or smalldatetime value quoted, a binary value
//            after "0x"; a float that is no number (nan, inf) is left to DecodeRow, and so
//            to the writer's refusal
//
// It takes the ordinary rows of ordinary tables only, and gives them the texts DecodeRow's
// renderers give byte for byte:
//   - a table (a row text plan) qualifies when each of its columns is a bit, or a text or
//     image pointer, or of a type that takes the program's own conversions with the client
//     library in use (server/conversion_probe.h), fixed columns at an offset in the row
//     and of the length the formatter reads whole (int 4 bytes, datetime 8, a decimal of
//     the bytes its precision takes, ...);
//   - a row qualifies when it is decodable, every fixed column lies inside it, every value
//     converts (none is left to the library or fails), a variable number or date holds
//     the bytes of its type, and no char value holds a NUL byte or more than 256 bytes.
// Anything else is left to DecodeRow (Decode returns false): it shows what the renderers
// show for it ("*", "BAD", the pieces of a char value around its NUL bytes, the messages
// of a row that does not decode).
#pragma once

#include "pages/server_dialect.h"
#include "rows/row_decoder.h"
#include "server/column.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

enum class RowTextForm { Report, Sql };

// How the first count columns of a table's rows are formatted, decided once for the table
// (its columns, the server's dialect and the conversion routes of the library in use).
class cRowTextPlan {
public:
    // Nothing when a column does not qualify: the table's rows take DecodeRow.
    static std::optional<cRowTextPlan> For(const cColumnArray& columns, int count, const ServerDialect& dialect);

    enum class Kind : uint8_t {
        FixedCopied,   // a fixed number or date: copied, put in machine order, converted (by its type)
        FixedInPlace,  // tinyint: converted where it is
        FixedBit,
        FixedChar,
        FixedBinary,
        FixedNumeric,
        FixedPointer,  // a text or image column's page pointer
        VarNumber,     // a variable number or date of its type's size
        VarChar,
        VarBinary,
        VarNumeric,
        VarPointer,
    };
    struct Step {
        Kind kind;
        uint8_t type;        // the type converted (int for a pointer)
        uint8_t length;      // the column's declared length (the source length converted)
        int16_t place;       // a fixed column's offset in the row; a variable one's number k
        uint8_t prec = 0;
        uint8_t scale = 0;
        uint8_t size = 0;    // bytes of a fixed number or date; of a variable one's value
        bool image = false;  // a pointer's suffix: " :image ptr", else " :text ptr"
    };

    const std::vector<Step>& Steps() const { return steps_; }
    bool BigEndian() const { return bigEndian_; }
    int CharTargetLength() const { return charTargetLength_; }

private:
    std::vector<Step> steps_;
    bool bigEndian_ = true;
    int charTargetLength_ = -2;  // fixed char: -1 on a Microsoft server (its library trims)
};

// The text of one row at a time; the storage stays from one row to the next.
class cRowText {
public:
    // The row's text in place of the last one; false when the row is left to DecodeRow
    // (the text is then empty).
    bool Decode(const cRowTextPlan& plan, RowTextForm form, int rowLengthOffset, RowBytes row);

    std::string_view Text() const { return {buffer_.get(), size_}; }
    // The sql form: where each value ends, one end a column and one more for the empty
    // text after them.
    const std::vector<uint32_t>& Ends() const { return ends_; }

private:
    // Room for the texts of count values (any values', in either form), from the start.
    void Reserve(std::size_t count);
    bool Fail();

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::vector<uint32_t> ends_;
};

// The plans of the tables a pass meets, each made once (the columns of a table and the
// conversion routes do not change while a pass runs). A table is named by its column
// array, which stays where it is for the pass.
class cRowTextPlans {
public:
    // Null when the table's rows take DecodeRow.
    const cRowTextPlan* For(const cColumnArray& columns, int count, const ServerDialect& dialect);

private:
    struct Entry {
        int count = -1;
        std::optional<cRowTextPlan> plan;
    };
    std::unordered_map<const cColumnArray*, Entry> plans_;
    // The entries found last (the rows of a pass mostly take turns among a few tables),
    // looked at before the map; replaced in turn.
    static constexpr std::size_t kRecent = 8;
    std::array<std::pair<const cColumnArray*, Entry*>, kRecent> recent_{};
    std::size_t nextRecent_ = 0;
};
