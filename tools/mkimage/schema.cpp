/*
 * Builds table definitions and fixes where each column lies in a stored row. The column helpers
 * fill in type, length and storage form, the schema functions gather columns into tables, and
 * LayOut then sets the offsets, minlen and maximum row length that EncodeRow depends on. A table's
 * columns have to be complete before LayOut runs, since a later change would leave the offsets
 * stale. Column kinds given as text go through ParseColumnKind first and KindColumn second.
 */
#include "schema.h"

#include <algorithm>
#include <stdexcept>

namespace mkimage {

bool TableDef::HasText() const {
    return std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) { return c.IsText(); });
}

// Index id 1 is the clustered index; the schemas below use 2 and 3 for the others.
bool TableDef::HasClustered() const {
    return std::any_of(indexes.begin(), indexes.end(), [](const IndexDef& i) { return i.indid == 1; });
}

// Walks the columns once, giving fixed ones increasing byte offsets and variable ones the numbers
// -1, -2 and so on, in column order. For an int, a bit, a char(4), another bit and a varchar the
// offsets are 2, 6, 7, 6 and -1, and minlen is 11. The results of an earlier run are replaced, so
// it can be called again after a change of columns.
void LayOut(TableDef& t) {
    int offset = 2;  // byte 0: number of variable columns, byte 1: row number
    int varNo = 0;
    int bits = 0;
    int bitByte = 0;
    int varBytes = 0;
    t.varColumns.clear();
    for (size_t i = 0; i < t.columns.size(); ++i) {
        ColumnDef& c = t.columns[i];
        c.colid = static_cast<int>(i) + 1;
        if (c.variable) {
            // The offset table keeps only the low 8 bits of each offset, which limits a single
            // variable value to 255 bytes.
            if (c.length > 255 && !c.IsText())
                throw std::invalid_argument("variable column " + c.name + " longer than 255 bytes");
            c.offset = -(++varNo);
            // Position k of varColumns holds the column whose offset is -(k + 1); EncodeRow uses
            // this to go from a variable number back to its value.
            t.varColumns.push_back(i);
            varBytes += c.length;
        } else if (c.type == dtype::kBit) {
            // The first bit column, and every eighth after it, claims a new byte at the current
            // offset; those between share it even when other columns intervene. In the flags table
            // below b1 to b8 share byte 6, and b9 opens byte 11, after the char(4) at 7 to 10.
            // bitIndex counts through the whole table, so its user has to take it modulo 8.
            if (bits % 8 == 0) bitByte = offset++;
            c.offset = bitByte;
            c.bitIndex = bits++;
        } else {
            c.offset = offset;
            offset += c.length;
        }
    }
    t.minlen = offset;
    t.varCount = varNo;
    // Adds to the fixed part the 2-byte row length, all variable values at full size and one
    // offset byte per variable column plus one for the end. The flags table, with minlen 12 and
    // one varchar(30), comes to 46.
    t.maxRowLength = varNo ? offset + 2 + varBytes + varNo + 1 : offset;
    // The limit leaves room for a full row image in a log record: 1900 bytes after the larger
    // image offset of 48 make 1948, within kMaxRecord.
    if (t.maxRowLength > 1900) throw std::invalid_argument("rows of " + t.name + " could exceed 1900 bytes");
}

namespace {
ColumnDef Make(const std::string& name, int type, int length, bool variable) {
    ColumnDef c;
    c.name = name;
    c.type = type;
    c.length = length;
    c.variable = variable;
    return c;
}
}  // namespace

// Nullable columns are stored as variable ones throughout these helpers, because EncodeRow can
// express NULL only there; a nullable char thus takes the varchar type. The length stays the
// declared one.
ColumnDef CharColumn(const std::string& name, int length, bool nullable) {
    return Make(name, nullable ? dtype::kVarChar : dtype::kChar, length, nullable);
}
ColumnDef VarCharColumn(const std::string& name, int length) { return Make(name, dtype::kVarChar, length, true); }
ColumnDef BinaryColumn(const std::string& name, int length, bool nullable) {
    return Make(name, nullable ? dtype::kVarBinary : dtype::kBinary, length, nullable);
}
ColumnDef VarBinaryColumn(const std::string& name, int length) { return Make(name, dtype::kVarBinary, length, true); }
ColumnDef IntColumn(const std::string& name, int bytes, bool nullable) {
    // A nullable integer has one type for all widths, so the length alone tells a 1-byte value
    // from a 4-byte one. The float, money and date helpers work the same way.
    if (nullable) return Make(name, dtype::kIntN, bytes, true);
    return Make(name, bytes == 1 ? dtype::kTinyInt : bytes == 2 ? dtype::kSmallInt : dtype::kInt, bytes, false);
}
ColumnDef BitColumn(const std::string& name) { return Make(name, dtype::kBit, 1, false); }
ColumnDef FloatColumn(const std::string& name, int bytes, bool nullable) {
    if (nullable) return Make(name, dtype::kFloatN, bytes, true);
    return Make(name, bytes == 4 ? dtype::kReal : dtype::kFloat, bytes, false);
}
ColumnDef MoneyColumn(const std::string& name, int bytes, bool nullable) {
    if (nullable) return Make(name, dtype::kMoneyN, bytes, true);
    return Make(name, bytes == 4 ? dtype::kSmallMoney : dtype::kMoney, bytes, false);
}
ColumnDef DateColumn(const std::string& name, int bytes, bool nullable) {
    if (nullable) return Make(name, dtype::kDateTimeN, bytes, true);
    return Make(name, bytes == 4 ? dtype::kSmallDateTime : dtype::kDateTime, bytes, false);
}
ColumnDef NumericColumn(const std::string& name, int prec, int scale, bool decimal, bool nullable,
                        const ServerKind& server) {
    int type;
    // Microsoft servers keep the same type for nullable numerics, so there only the variable
    // storage marks the difference; the other servers switch to a separate nullable type. The
    // length in both cases comes from the precision.
    if (server.vendor == Vendor::Microsoft || !nullable)
        type = decimal ? dtype::kDecimal : dtype::kNumeric;
    else
        type = decimal ? dtype::kDecimalN : dtype::kNumericN;
    ColumnDef c = Make(name, type, NumericBytes(prec), nullable);
    c.prec = prec;
    c.scale = scale;
    return c;
}
ColumnDef TextColumn(const std::string& name, bool image, bool nullable) {
    // The column takes 16 bytes in the row whatever the size of its text, which is why LayOut
    // exempts text from its length check.
    ColumnDef c = Make(name, image ? dtype::kImage : dtype::kText, 16, nullable);
    c.nullChance = 0.3;
    return c;
}

namespace {
struct KindDefault {
    const char* type;
    int length;
};
constexpr KindDefault kSizedKinds[] = {{"char", 10}, {"varchar", 30}, {"binary", 8}, {"varbinary", 16}};
constexpr const char* kPlainKinds[] = {"tinyint", "smallint", "int",      "bit",           "real",
                                       "float",   "money",    "smallmoney", "datetime", "smalldatetime"};

// Accepts one to four digits and nothing else, so signs, blanks and an empty size are refused and
// stoi cannot overflow. Range checks are left to the caller: 9999 passes here and then fails the
// limit of 255.
bool ToNumber(const std::string& text, int& out) {
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    out = std::stoi(text);
    return true;
}
}  // namespace

bool IsNumericKind(const ColumnKind& kind) { return kind.type == "numeric" || kind.type == "decimal"; }

// Splits the text into a name and optional sizes, then checks them against the rules for that
// name. The result is empty on success and otherwise a message for the user; after a failure kind
// may be partly filled and should not be used. For "numeric(12,3)" the name is numeric and the
// sizes are 12 and 3. Names are matched exactly, in lower case, and text and image are not among
// them.
std::string ParseColumnKind(const std::string& text, ColumnKind& kind) {
    kind = ColumnKind{};
    const size_t open = text.find('(');
    kind.type = text.substr(0, open);
    std::vector<int> sizes;
    if (open != std::string::npos) {
        if (text.back() != ')') return "column kind " + text + ": sizes go in parentheses";
        std::string inside = text.substr(open + 1, text.size() - open - 2);
        size_t from = 0;
        while (true) {
            const size_t comma = inside.find(',', from);
            int n = 0;
            // Without a further comma the count runs to the end of the string, so the last size
            // needs no special case. Empty parentheses and a trailing comma both produce an empty
            // piece, which ToNumber refuses.
            if (!ToNumber(inside.substr(from, comma - from), n)) return "column kind " + text + ": bad size";
            sizes.push_back(n);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    for (const KindDefault& d : kSizedKinds) {
        if (kind.type != d.type) continue;
        if (sizes.size() > 1) return "column kind " + text + ": one size";
        kind.length = sizes.empty() ? d.length : sizes[0];
        if (kind.length < 1 || kind.length > 255) return "column kind " + text + ": size 1 to 255";
        return {};
    }
    for (const char* plain : kPlainKinds) {
        if (kind.type != plain) continue;
        if (!sizes.empty()) return "column kind " + text + " takes no size";
        return {};
    }
    if (IsNumericKind(kind)) {
        if (sizes.size() > 2) return "column kind " + text + ": precision and scale";
        kind.prec = sizes.empty() ? 10 : sizes[0];
        // The scale defaults to 2 only when no size is given at all: "decimal" means 10,2 but
        // "decimal(12)" means 12,0.
        kind.scale = sizes.size() == 2 ? sizes[1] : sizes.empty() ? 2 : 0;
        if (kind.prec < 1 || kind.prec > 38 || kind.scale > kind.prec)
            return "column kind " + text + ": precision 1 to 38, scale up to the precision";
        return {};
    }
    return "unknown column kind " + text;
}

// Expects a kind that ParseColumnKind has accepted, with its sizes already checked and defaults
// filled in.
ColumnDef KindColumn(const std::string& name, const ColumnKind& kind, const ServerKind& server) {
    const std::string& t = kind.type;
    if (t == "char") return CharColumn(name, kind.length);
    if (t == "varchar") return VarCharColumn(name, kind.length);
    if (t == "binary") return BinaryColumn(name, kind.length);
    if (t == "varbinary") return VarBinaryColumn(name, kind.length);
    if (t == "tinyint") return IntColumn(name, 1);
    if (t == "smallint") return IntColumn(name, 2);
    if (t == "int") return IntColumn(name, 4);
    if (t == "bit") return BitColumn(name);
    if (t == "real") return FloatColumn(name, 4);
    if (t == "float") return FloatColumn(name, 8);
    if (t == "money") return MoneyColumn(name, 8);
    if (t == "smallmoney") return MoneyColumn(name, 4);
    if (t == "datetime") return DateColumn(name, 8);
    if (t == "smalldatetime") return DateColumn(name, 4);
    if (IsNumericKind(kind)) return NumericColumn(name, kind.prec, kind.scale, t == "decimal", false, server);
    // Reached when a name is accepted by the parser's lists but has no branch here; a new kind has
    // to be added in both places.
    throw std::invalid_argument("unknown column kind " + t);
}

int32_t UserTableId(int index) {
    // Spreads ids widely, then fills the gaps: index 0 gives 16003088, index 1 gives 32003145 and
    // index 128 gives 16004097. Taking the large step at most 127 times keeps the first 128 ids
    // within 32 bits, the highest being 2048010327. The same index always yields the same id, so
    // tables of one database need distinct indexes.
    return 16003088 + (index % 128) * 16000057 + (index / 128) * 1009;
}

namespace {
// Replaces any null chance the column helper has set, with 0.15 unless the caller names another.
ColumnDef Hinted(ColumnDef c, ValueHint hint, double nullChance = 0.15) {
    c.hint = hint;
    c.nullChance = nullChance;
    return c;
}

ColumnDef Reference(ColumnDef c, const std::string& table, bool latest) {
    c.refTable = table;
    c.refLatest = latest;
    return c;
}

TableDef NewTable(int index, const std::string& name, const Owner& owner) {
    TableDef t;
    t.id = UserTableId(index);
    t.name = name;
    t.uid = owner.uid;
    t.owner = owner.name;
    return t;
}
}  // namespace

// Returns four tables that each exercise a different part of the row format. The second owner is
// used for the documents table alone; the rest belong to dbo.
std::vector<TableDef> SampleSchema(const ServerKind& server, const Owner& other) {
    const Owner dbo{1, "dbo"};
    std::vector<TableDef> tables;

    // Every datatype, fixed and variable.
    TableDef all = NewTable(0, "alltypes", dbo);
    all.columns = {Hinted(IntColumn("id", 4), ValueHint::Serial),
                   CharColumn("c_char", 10),
                   BinaryColumn("c_binary", 6),
                   IntColumn("c_tinyint", 1),
                   IntColumn("c_smallint", 2),
                   IntColumn("c_int", 4),
                   BitColumn("c_bit"),
                   FloatColumn("c_real", 4),
                   FloatColumn("c_float", 8),
                   MoneyColumn("c_money", 8),
                   MoneyColumn("c_smallmoney", 4),
                   DateColumn("c_datetime", 8),
                   DateColumn("c_smalldatetime", 4)};
    // The numeric columns come after all the other fixed ones, so the column positions used by the
    // indexes below hold on servers without them too.
    if (server.HasNumeric()) {
        all.columns.push_back(NumericColumn("c_numeric", 10, 2, false, false, server));
        all.columns.push_back(NumericColumn("c_decimal", 18, 4, true, false, server));
    }
    for (ColumnDef c : {VarCharColumn("v_varchar", 255), CharColumn("v_char", 8, true), VarBinaryColumn("v_varbinary", 40),
                        IntColumn("v_tinyint", 1, true), IntColumn("v_smallint", 2, true), IntColumn("v_int", 4, true),
                        FloatColumn("v_real", 4, true), FloatColumn("v_float", 8, true), MoneyColumn("v_money", 8, true),
                        MoneyColumn("v_smallmoney", 4, true), DateColumn("v_datetime", 8, true),
                        DateColumn("v_smalldatetime", 4, true)})
        all.columns.push_back(c);
    if (server.HasNumeric()) {
        all.columns.push_back(NumericColumn("v_numeric", 20, 5, false, true, server));
        all.columns.push_back(NumericColumn("v_decimal", 5, 0, true, true, server));
    }
    // Stays the last column on every server: when it has a value, the row's offset table has to
    // cover all the variable columns, including the NULL ones before it.
    all.columns.push_back(VarCharColumn("v_note", 200));
    // The last number of each entry is a zero-based position in columns, 5 being c_int and 11
    // c_datetime. Inserting a column ahead of them shifts what is indexed.
    all.indexes = {{1, "alltypes_id", 0}, {2, "alltypes_int", 5}, {3, "alltypes_date", 11}};
    all.weight = 3;
    tables.push_back(all);

    // More than eight bit columns, with other columns between them.
    TableDef flags = NewTable(1, "flags", dbo);
    flags.columns = {Hinted(IntColumn("id", 4), ValueHint::Serial)};
    for (int i = 1; i <= 4; ++i) flags.columns.push_back(BitColumn("b" + std::to_string(i)));
    flags.columns.push_back(CharColumn("code", 4));
    for (int i = 5; i <= 11; ++i) flags.columns.push_back(BitColumn("b" + std::to_string(i)));
    flags.columns.push_back(Hinted(VarCharColumn("label", 30), ValueHint::Word));
    tables.push_back(flags);

    // Text and image with text pages, owned by the other user.
    TableDef docs = NewTable(2, "documents", other);
    // The abstract column is not nullable and so lies in the fixed part, at offset 6 after the id,
    // while title is variable; the table thus has text in the fixed part of its rows.
    docs.columns = {Hinted(IntColumn("id", 4), ValueHint::Serial), TextColumn("abstract", false, false),
                    Hinted(VarCharColumn("title", 80), ValueHint::Word, 0.1), TextColumn("body", false),
                    TextColumn("picture", true)};
    docs.indexes = {{2, "documents_id", 0}};
    docs.weight = 0.25;  // each row takes text pages
    tables.push_back(docs);

    // A fixed part longer than 256 bytes and long variable values: the variable data
    // starts in the second 256-byte block and crosses into the next ones.
    TableDef wide = NewTable(3, "wide", dbo);
    // The fixed part ends at 281 (2 + 4 + 255 + 20), so the variable data begins at 283. With all
    // three values at full length the row reaches 1052 bytes.
    wide.columns = {Hinted(IntColumn("id", 4), ValueHint::Serial), CharColumn("pad", 255), CharColumn("code", 20),
                    Hinted(VarCharColumn("v1", 255), ValueHint::Any, 0.2), Hinted(VarCharColumn("v2", 255), ValueHint::Any, 0.3),
                    VarBinaryColumn("v3", 255)};
    wide.indexes = {{1, "wide_id", 0}, {2, "wide_code", 2}};
    wide.weight = 0.5;
    tables.push_back(wide);

    // Runs last, when the column lists are final, and throws if a table breaks the size limits.
    for (auto& t : tables) LayOut(t);
    return tables;
}

// Makes count tables named t1, t2 and so on, handing them to the owners in turn, so owners must
// not be empty. With explicit kinds every table gets the same columns and rng is not touched.
// Otherwise the columns are drawn at random, and any added, removed or reordered draw changes the
// tables that a seed produces.
std::vector<TableDef> GeneratedSchema(const ServerKind& server, Rng& rng, int count,
                                      const GeneratedColumns& shape, const std::vector<Owner>& owners) {
    std::vector<TableDef> tables;
    for (int i = 0; i < count; ++i) {
        TableDef t = NewTable(i, "t" + std::to_string(i + 1), owners[static_cast<size_t>(i) % owners.size()]);
        if (!shape.kinds.empty()) {
            for (size_t k = 0; k < shape.kinds.size(); ++k) {
                ColumnDef c = KindColumn(k == 0 ? "id" : "c" + std::to_string(k + 1), shape.kinds[k], server);
                // The first column is called id whatever its kind, but it gets serial values only
                // if it is a plain 4-byte int.
                if (k == 0 && c.type == dtype::kInt) c.hint = ValueHint::Serial;
                t.columns.push_back(c);
            }
            if (i % 3 == 0) t.indexes.push_back({1, t.name + "_id", 0});
            LayOut(t);
            tables.push_back(std::move(t));
            continue;
        }
        // A fixed count draws nothing: the same seed gives the tables it always gave.
        const int columns = shape.min == shape.max ? shape.min : static_cast<int>(rng.Range(shape.min, shape.max));
        t.columns.push_back(Hinted(IntColumn("id", 4), ValueHint::Serial));
        // Keeps random tables clear of LayOut's limit of 1900. Once 1500 bytes are spent, the
        // leading 2 bytes, the id, the length field and the end offset bring the row to 1509 at
        // most, which leaves space for further 4-byte columns.
        int budget = 1500;  // room left for the maximum row
        for (int k = 2; k <= columns; ++k) {
            std::string n = "c" + std::to_string(k);
            ColumnDef c;
            // Servers without numeric types draw from 20 choices and so never reach the default
            // branch, which serves 20 and 21. Varchar holds two of the numbers and is therefore
            // twice as likely as its neighbours.
            int pick = static_cast<int>(rng.Below(server.HasNumeric() ? 22 : 20));
            switch (pick) {
            case 0: c = CharColumn(n, static_cast<int>(rng.Range(1, 60))); break;
            case 1: case 2: c = VarCharColumn(n, static_cast<int>(rng.Range(1, 255))); break;
            case 3: c = BinaryColumn(n, static_cast<int>(rng.Range(1, 16))); break;
            case 4: c = VarBinaryColumn(n, static_cast<int>(rng.Range(1, 64))); break;
            case 5: c = IntColumn(n, 1); break;
            case 6: c = IntColumn(n, 2); break;
            case 7: c = IntColumn(n, 4); break;
            case 8: c = IntColumn(n, 1 << rng.Below(3), true); break;
            case 9: c = BitColumn(n); break;
            case 10: c = FloatColumn(n, 4); break;
            case 11: c = FloatColumn(n, 8); break;
            case 12: c = FloatColumn(n, rng.Chance(0.5) ? 4 : 8, true); break;
            case 13: c = MoneyColumn(n, 8); break;
            case 14: c = MoneyColumn(n, 4); break;
            case 15: c = MoneyColumn(n, rng.Chance(0.5) ? 4 : 8, true); break;
            case 16: c = DateColumn(n, 8); break;
            case 17: c = DateColumn(n, 4); break;
            case 18: c = DateColumn(n, rng.Chance(0.5) ? 4 : 8, true); break;
            case 19: c = rng.Chance(0.3) ? TextColumn(n, rng.Chance(0.5)) : VarCharColumn(n, 30); break;
            default: {
                int prec = static_cast<int>(rng.Range(1, 38));
                c = NumericColumn(n, prec, static_cast<int>(rng.Range(0, prec)), rng.Chance(0.5), rng.Chance(0.5), server);
            }
            }
            int cost = c.length + (c.variable ? 1 : 0);
            // A column too large for what is left becomes a plain int rather than being dropped,
            // so the column count stays as drawn. With 100 bytes left, a varchar(200) costing 201
            // is replaced and 96 remain.
            if (cost > budget) c = IntColumn(n, 4), cost = 4;
            budget -= cost;
            t.columns.push_back(c);
        }
        // The differing divisors vary the index sets: t1 gets all three, t2 none, t3 only index 2
        // and t4 only index 1. The size checks keep the column position within the table.
        if (i % 3 == 0) t.indexes.push_back({1, t.name + "_id", 0});
        if (i % 2 == 0 && t.columns.size() > 1) t.indexes.push_back({2, t.name + "_c2", 1});
        if (i % 4 == 0 && t.columns.size() > 2) t.indexes.push_back({3, t.name + "_c3", 2});
        LayOut(t);
        tables.push_back(std::move(t));
    }
    return tables;
}

// Describes a small shop whose tables refer to one another by name. A referenced table comes
// earlier in the list than the tables that point to it: customers and products before orders and
// order_lines.
std::vector<TableDef> DemoSchema(const ServerKind& server) {
    const Owner dbo{1, "dbo"};
    std::vector<TableDef> tables;

    TableDef customers = NewTable(0, "customers", dbo);
    customers.columns = {Hinted(IntColumn("customer_id", 4), ValueHint::Serial),
                         Hinted(VarCharColumn("name", 40), ValueHint::Company, 0),
                         Hinted(VarCharColumn("city", 30), ValueHint::City, 0),
                         Hinted(CharColumn("state", 2), ValueHint::State),
                         Hinted(VarCharColumn("phone", 20), ValueHint::Phone, 0.2),
                         Hinted(DateColumn("since", 8), ValueHint::RecentDate),
                         Hinted(MoneyColumn("credit_limit", 8), ValueHint::Price)};
    customers.indexes = {{1, "customers_pk", 0}};
    customers.weight = 1;
    tables.push_back(customers);

    TableDef products = NewTable(1, "products", dbo);
    products.columns = {Hinted(IntColumn("product_id", 4), ValueHint::Serial),
                        Hinted(VarCharColumn("name", 40), ValueHint::Product, 0),
                        Hinted(VarCharColumn("category", 20), ValueHint::Category, 0),
                        Hinted(MoneyColumn("price", 8), ValueHint::Price),
                        Hinted(IntColumn("in_stock", 2), ValueHint::Quantity),
                        BitColumn("discontinued")};
    products.indexes = {{1, "products_pk", 0}};
    tables.push_back(products);

    TableDef orders = NewTable(2, "orders", dbo);
    orders.columns = {Hinted(IntColumn("order_id", 4), ValueHint::Serial),
                      Reference(IntColumn("customer_id", 4), "customers", false),
                      Hinted(DateColumn("order_date", 8), ValueHint::Now),
                      Hinted(CharColumn("status", 10), ValueHint::Status),
                      Hinted(DateColumn("ship_date", 8, true), ValueHint::Now, 0.5),
                      Hinted(MoneyColumn("total", 8), ValueHint::Price)};
    orders.indexes = {{1, "orders_pk", 0}, {2, "orders_customer", 1}};
    tables.push_back(orders);

    TableDef lines = NewTable(3, "order_lines", dbo);
    lines.columns = {Reference(IntColumn("order_id", 4), "orders", true),
                     Hinted(IntColumn("line_no", 2), ValueHint::LineNumber),
                     Reference(IntColumn("product_id", 4), "products", false),
                     Hinted(IntColumn("quantity", 2), ValueHint::Count),
                     Hinted(MoneyColumn("unit_price", 8), ValueHint::Price)};
    // Added at the end, so the other columns keep their positions and offsets whether or not the
    // server has numeric types.
    if (server.HasNumeric()) lines.columns.push_back(Hinted(NumericColumn("discount", 4, 2, false, true, server), ValueHint::Fraction, 0.6));
    lines.indexes = {{1, "order_lines_pk", 0}};
    tables.push_back(lines);

    for (auto& t : tables) LayOut(t);
    return tables;
}

// Describes the catalog tables in the same form as user tables, so that EncodeRow can write their
// rows too. Unlike user tables, they have fixed ids from systable, and dbo owns them all.
std::vector<TableDef> SystemTables(const ServerKind& server) {
    const Owner dbo{1, "dbo"};
    auto sys = [&](int32_t id, const std::string& name, std::vector<ColumnDef> cols) {
        TableDef t;
        t.id = id;
        t.name = name;
        t.uid = dbo.uid;
        t.owner = dbo.name;
        t.type = "S ";
        t.columns = std::move(cols);
        // Catalog rows are to have no random NULLs, so the chance that the column helpers leave
        // behind is cleared.
        for (auto& c : t.columns) c.nullChance = 0;
        LayOut(t);
        return t;
    };
    std::vector<TableDef> tables;
    tables.push_back(sys(systable::kSysObjects, "sysobjects",
                         {IntColumn("id", 4), IntColumn("uid", 2), CharColumn("type", 2), DateColumn("crdate", 8),
                          VarCharColumn("name", 30)}));
    tables.push_back(sys(systable::kSysIndexes, "sysindexes",
                         {IntColumn("id", 4), IntColumn("indid", 2), IntColumn("first", 4), IntColumn("root", 4),
                          IntColumn("doampg", 4), IntColumn("ioampg", 4), IntColumn("minlen", 2), VarCharColumn("name", 30)}));
    tables.push_back(sys(systable::kSysColumns, "syscolumns",
                         {IntColumn("id", 4), IntColumn("colid", 1), IntColumn("type", 1), IntColumn("length", 1),
                          IntColumn("offset", 2), IntColumn("prec", 1), IntColumn("scale", 1), VarCharColumn("name", 30)}));
    // The 6 bytes of xactid match the page number and row number, 4 and 2 bytes, that a log record
    // header carries.
    tables.push_back(sys(systable::kSysLogs, "syslogs", {BinaryColumn("xactid", 6), IntColumn("op", 1)}));
    tables.push_back(sys(systable::kSysUsers, "sysusers",
                         {IntColumn("suid", 2), IntColumn("uid", 2), VarCharColumn("name", 30)}));
    // This table is present only from version 1100 on, so callers cannot count on a fixed number
    // of system tables.
    if (server.version >= 1100)
        tables.push_back(sys(systable::kSysPartitions, "syspartitions",
                             {IntColumn("id", 4), IntColumn("partitionid", 4), IntColumn("firstpage", 4),
                              IntColumn("controlpage", 4), IntColumn("state", 2)}));
    return tables;
}

}  // namespace mkimage
