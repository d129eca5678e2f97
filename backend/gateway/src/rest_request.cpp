/*
 * Turns the method, path, query pairs and headers of a REST call into one RestRequest, or throws
 * ApiException at the first thing it cannot accept. parse_rest_request drives the work: it fixes
 * target and action first, then hands each query value to the parser for its key, and applies
 * Prefer and Accept last. Names are checked here only for their form, not against the schema.
 * Select lists can nest and go through the recursive SelectParser; the other grammars are flat and
 * are cut up in simple loops. No state is kept between calls.
 */
#include "rest_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "api_error.h"

namespace tessaro::gateway {
namespace {

// Never returns, so callers carry on after it as if the checked condition held. The message quotes
// the whole select text, not just the bad part.
[[noreturn]] void fail_select(const std::string& text, const std::string& details) {
    throw ApiException{
        errors::parse_error("failed to parse select parameter (" + text + ")", details)};
}

// Bytes from 0x80 up count as name characters, so a UTF-8 letter such as ü passes byte by byte.
// The cast matters: isalnum on a negative char is undefined.
bool is_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// parse_list and parse_item call each other once per level of parentheses and share the cursor
// pos_. For id,team:teams!inner(name) the result is column id and an embed of teams with alias
// team, inner set and the single child name. text_ is a reference, so the parser must not outlive
// the string it was given.
class SelectParser {
public:
    explicit SelectParser(const std::string& text) : text_(text) {}

    std::vector<SelectItem> parse() {
        auto items = parse_list();
        skip_space();
        // parse_list stops at the first character it cannot use, so leftover text shows up here:
        // id) stops at position 1 and is rejected.
        if (pos_ != text_.size())
            fail_select(text_, "unexpected \"" + text_.substr(pos_, 1) + "\" at position " +
                                   std::to_string(pos_));
        return items;
    }

private:
    // A comma demands another item, so "id," fails in parse_name at the end of the input instead
    // of yielding an empty entry. A closing parenthesis is left for parse_item to consume.
    std::vector<SelectItem> parse_list() {
        std::vector<SelectItem> items;
        while (true) {
            items.push_back(parse_item());
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            return items;
        }
    }

    SelectItem parse_item() {
        skip_space();
        SelectItem item;
        // A star takes no alias: x:* fails, because parse_name accepts no star.
        if (peek('*')) {
            ++pos_;
            item.kind = SelectItem::Kind::Star;
            return item;
        }
        std::string first = parse_name();
        skip_space();
        // One colon makes the first name an alias, as in boss:manager. Two colons are a cast, so
        // id::text is left alone here and rejected further down with a message of its own.
        if (peek(':') && !(pos_ + 1 < text_.size() && text_[pos_ + 1] == ':')) {
            ++pos_;
            item.alias = first;
            skip_space();
            first = parse_name();
            skip_space();
        }
        item.name = first;
        // Modifiers may come in either order: teams!team_fk!inner and teams!inner!team_fk both
        // give the hint team_fk with inner set. The words inner and left are taken as join types
        // first, so they can't serve as hints.
        while (peek('!')) {
            ++pos_;
            std::string modifier = parse_name();
            if (modifier == "inner")
                item.inner = true;
            else if (modifier == "left")
                item.inner = false;
            else if (item.hint.empty())
                item.hint = modifier;
            else
                fail_select(text_, "more than one embedding hint for \"" + item.name + "\"");
            skip_space();
        }
        if (peek('(')) {
            ++pos_;
            // Limits the recursion. depth_ counts the parentheses open at this point and drops
            // again at the closing one, so eight nested levels pass and the ninth fails, while
            // embeds side by side don't add up.
            if (++depth_ > kMaxDepth) fail_select(text_, "embedding nested too deeply");
            item.kind = SelectItem::Kind::Embed;
            skip_space();
            if (peek(')')) {
                // `table()` embeds nothing but still joins; treat as an empty column list.
            } else {
                item.children = parse_list();
            }
            skip_space();
            if (!peek(')'))
                fail_select(text_, "expecting \")\" at position " + std::to_string(pos_));
            ++pos_;
            --depth_;
            return item;
        }
        // Both only mean something for a join, so teams!inner without parentheses is an error and
        // not a column called teams.
        if (!item.hint.empty() || item.inner)
            fail_select(text_, "embedding hint without column list");
        // An unquoted name ends before these characters, so id::text stops at the colon and
        // data->x at the hyphen. Without this check both would end in the general "unexpected"
        // message of the caller.
        if (peek(':') || peek('-')) fail_select(text_, "casts and JSON paths are not supported");
        item.kind = SelectItem::Kind::Column;
        return item;
    }

    // Reads a quoted name, which may hold characters such as commas, dots or spaces, or a plain
    // run of name characters. It never returns an empty name, so callers need not check for one.
    std::string parse_name() {
        skip_space();
        if (peek('"')) {
            ++pos_;
            std::string out;
            while (pos_ < text_.size() && text_[pos_] != '"') {
                // A backslash makes the next character literal, so "a\"b" yields a"b and the inner
                // quote does not end the name.
                if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
                out += text_[pos_++];
            }
            if (pos_ >= text_.size()) fail_select(text_, "unterminated quoted name");
            ++pos_;
            if (out.empty()) fail_select(text_, "empty quoted name");
            return out;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        if (pos_ == start) {
            fail_select(text_, pos_ < text_.size() ? "unexpected \"" + text_.substr(pos_, 1) +
                                                         "\" at position " + std::to_string(pos_)
                                                   : std::string("unexpected end of input"));
        }
        return text_.substr(start, pos_ - start);
    }

    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    static constexpr int kMaxDepth = 8;
    const std::string& text_;
    size_t pos_ = 0;
    int depth_ = 0;
};

struct OpName {
    const char* name;
    FilterOp op;
};
// Names are compared whole and with case, so EQ or equals is unknown. A new operator needs an
// entry here as well as in FilterOp.
constexpr OpName kOperators[] = {
    {"eq", FilterOp::Eq},     {"neq", FilterOp::Neq},     {"gt", FilterOp::Gt},
    {"gte", FilterOp::Gte},   {"lt", FilterOp::Lt},       {"lte", FilterOp::Lte},
    {"like", FilterOp::Like}, {"ilike", FilterOp::Ilike}, {"in", FilterOp::In},
    {"is", FilterOp::Is},
};

[[noreturn]] void fail_filter(const std::string& expression, const std::string& details) {
    throw ApiException{errors::parse_error("failed to parse filter (" + expression + ")", details)};
}

// Splits (a,"b,c") into a and b,c. An empty list () gives no values at all, and unquoted values
// keep their spaces, so (a, b) gives a and " b". The full expression is passed along only for
// error messages.
std::vector<std::string> parse_in_list(const std::string& expression, const std::string& list) {
    if (list.size() < 2 || list.front() != '(' || list.back() != ')')
        fail_filter(expression, "an in list is written as (value,value,...)");
    const std::string inner = list.substr(1, list.size() - 2);
    std::vector<std::string> values;
    if (inner.empty()) return values;
    size_t i = 0;
    while (true) {
        std::string value;
        if (i < inner.size() && inner[i] == '"') {
            ++i;
            bool closed = false;
            while (i < inner.size()) {
                // Checked before the closing quote, so that \" adds a quote to the value instead
                // of ending it.
                if (inner[i] == '\\' && i + 1 < inner.size()) {
                    value += inner[i + 1];
                    i += 2;
                } else if (inner[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    value += inner[i++];
                }
            }
            if (!closed) fail_filter(expression, "unterminated quoted value");
            // After the closing quote only a comma or the end may follow; "a"b is an error and not
            // the value ab.
            if (i < inner.size() && inner[i] != ',')
                fail_filter(expression, "unexpected text after quoted value");
        } else {
            while (i < inner.size() && inner[i] != ',') value += inner[i++];
        }
        values.push_back(std::move(value));
        if (i >= inner.size()) break;
        ++i;  // the comma
        // A comma at the end stands for one more, empty value: (a,) gives a and an empty string.
        if (i == inner.size()) {
            values.emplace_back();
            break;
        }
    }
    return values;
}

long long parse_count(const std::string& name, const std::string& text) {
    long long value = -1;
    const auto* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign. Comparing ptr with end rejects 12x, ec
    // catches empty text and numbers too large for long long, and the last test catches -5.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0)
        throw ApiException{
            errors::parse_error("failed to parse " + name + " parameter (" + text + ")",
                                "a non-negative whole number is expected")};
    return value;
}

// Keeps empty parts, so callers can tell a,,b from a,b. Empty text gives one empty part, not none.
std::vector<std::string> split_trimmed(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that a separator at the very end still yields its empty last part: "a,"
    // gives a and "".
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        out.push_back(part);
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::vector<SelectItem> parse_select(const std::string& text) {
    if (text.empty()) fail_select(text, "empty select list");
    return SelectParser(text).parse();
}

// Reads [not.]operator.value, so not.eq.5 becomes a negated Eq with the value 5. The column is
// stored as given; parse_rest_request has checked its characters before calling.
Filter parse_filter(const std::string& column, const std::string& expression) {
    Filter filter;
    filter.column = column;
    std::string rest = expression;
    if (rest.rfind("not.", 0) == 0) {
        filter.negated = true;
        rest = rest.substr(4);
    }
    // Only the first dot separates, so dots in the value survive: eq.1.5 compares with 1.5.
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
        fail_filter(expression, "expecting an operator followed by \".\" and a value");
    const std::string op_name = rest.substr(0, dot);
    const std::string value = rest.substr(dot + 1);
    const auto* found = std::find_if(std::begin(kOperators), std::end(kOperators),
                                     [&](const OpName& o) { return op_name == o.name; });
    if (found == std::end(kOperators))
        fail_filter(expression, "unknown operator \"" + op_name + "\"");
    filter.op = found->op;
    if (filter.op == FilterOp::In) {
        filter.values = parse_in_list(expression, value);
    } else if (filter.op == FilterOp::Is) {
        // Narrowed to four fixed words in lower case, so IS.NULL-style values such as is.NULL are
        // stored as null and later steps meet no other text for this operator.
        const std::string v = lower(value);
        if (v != "null" && v != "true" && v != "false" && v != "unknown")
            fail_filter(expression, "is accepts only null, true, false or unknown");
        filter.values = {v};
    } else {
        filter.values = {value};
    }
    return filter;
}

// Reads terms such as name.desc.nullslast. The direction defaults to ascending, and nulls_first
// stays unset unless the client names it, which keeps "not asked" apart from false. An empty order
// parameter is an error, since split_trimmed returns one empty part for it.
std::vector<OrderTerm> parse_order(const std::string& text) {
    std::vector<OrderTerm> terms;
    for (const auto& part : split_trimmed(text, ',')) {
        if (part.empty())
            throw ApiException{
                errors::parse_error("failed to parse order (" + text + ")", "empty term")};
        auto pieces = split_trimmed(part, '.');
        OrderTerm term;
        term.column = pieces[0];
        if (term.column.empty() ||
            !std::all_of(term.column.begin(), term.column.end(), is_name_char))
            throw ApiException{errors::parse_error("failed to parse order (" + text + ")",
                                                   "unexpected column \"" + term.column + "\"")};
        // Later words override earlier ones, so name.asc.desc sorts descending.
        for (size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == "asc")
                term.descending = false;
            else if (pieces[i] == "desc")
                term.descending = true;
            else if (pieces[i] == "nullsfirst")
                term.nulls_first = true;
            else if (pieces[i] == "nullslast")
                term.nulls_first = false;
            else
                throw ApiException{errors::parse_error("failed to parse order (" + text + ")",
                                                       "unexpected \"" + pieces[i] +
                                                           "\" expecting asc, desc, "
                                                           "nullsfirst or nullslast")};
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

// Splits by hand because a quoted name may contain commas: "a,b",c gives a,b and c. Unlike in
// select lists, a backslash inside the quotes is an ordinary character.
std::vector<std::string> parse_columns(const std::string& text) {
    std::vector<std::string> columns;
    size_t i = 0;
    while (i < text.size()) {
        std::string name;
        if (text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') name += text[i++];
            if (i >= text.size())
                throw ApiException{
                    errors::parse_error("failed to parse columns parameter (" + text + ")",
                                        "unterminated quoted name")};
            ++i;
        } else {
            while (i < text.size() && text[i] != ',') name += text[i++];
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
        }
        // The second test catches text after a closing quote, as in "a"b; an unquoted name has
        // already run up to the comma or the end.
        if (name.empty() || (i < text.size() && text[i] != ','))
            throw ApiException{errors::parse_error(
                "failed to parse columns parameter (" + text + ")", "expecting a column name")};
        columns.push_back(name);
        if (i < text.size()) ++i;
    }
    if (columns.empty())
        throw ApiException{errors::parse_error("failed to parse columns parameter (" + text + ")",
                                               "empty column list")};
    return columns;
}

RestRequest parse_rest_request(const RawRestRequest& raw) {
    RestRequest request;
    std::string resource = raw.resource;
    // rpc/toggle calls the function toggle, while plain rpc without the slash is a table name. Any
    // further slash, as in members/1, ends in the 404 below.
    const bool rpc = resource.rfind("rpc/", 0) == 0;
    if (rpc) resource = resource.substr(4);
    if (resource.empty() || resource.find('/') != std::string::npos)
        throw ApiException{
            {404, "PGRST125", "Invalid path specified in request URL", std::nullopt, std::nullopt}};
    request.target = resource;

    if (rpc) {
        if (raw.method != "POST")
            throw ApiException{{405, "PGRST101", "Only POST is supported for function calls",
                                std::nullopt, std::nullopt}};
        request.action = Action::Call;
    } else if (raw.method == "GET" || raw.method == "HEAD") {
        request.action = Action::Read;
        request.head = raw.method == "HEAD";
    } else if (raw.method == "POST") {
        request.action = Action::Insert;
    } else if (raw.method == "PATCH") {
        request.action = Action::Update;
    } else if (raw.method == "DELETE") {
        request.action = Action::Delete;
    } else {
        throw ApiException{{405, "PGRST117", "Unsupported HTTP method: " + raw.method, std::nullopt,
                            std::nullopt}};
    }

    // Remembers that select was present, since a missing one means all columns while an empty one
    // is an error in parse_select. Filters add up, so age=gte.18&age=lt.65 keeps both, but a
    // repeated select, order, limit, offset or columns replaces the earlier one.
    bool has_select = false;
    for (const auto& [key, value] : raw.query) {
        if (key == "select") {
            request.select = parse_select(value);
            has_select = true;
        } else if (key == "order") {
            request.order = parse_order(value);
        } else if (key == "limit") {
            request.limit = parse_count("limit", value);
        } else if (key == "offset") {
            request.offset = parse_count("offset", value);
        } else if (key == "columns") {
            request.columns = parse_columns(value);
        } else if (key == "on_conflict" || key == "and" || key == "or" || key == "not.and" ||
                   key == "not.or") {
            // Refused by name because on_conflict, and and or would otherwise pass the character
            // test below and be read as filters on columns of those names.
            throw ApiException{
                errors::unsupported("The query parameter \"" + key + "\" is not supported")};
        } else if (key.empty() || !std::all_of(key.begin(), key.end(), is_name_char)) {
            // A dot is no name character, so a filter on an embedded table such as teams.name is
            // refused here.
            throw ApiException{
                errors::parse_error("failed to parse filter (" + key + ")",
                                    "only columns of the requested table can be filtered")};
        } else {
            request.filters.push_back(parse_filter(key, value));
        }
    }
    if (!has_select) request.select = {SelectItem{SelectItem::Kind::Star, "", "", "", false, {}}};

    // Unknown preferences are ignored, and of several return= values the last one counts. All
    // three count modes lead to an exact count.
    for (const auto& token : split_trimmed(raw.prefer, ',')) {
        const std::string t = lower(token);
        if (t == "return=representation")
            request.return_representation = true;
        else if (t == "return=minimal" || t == "return=headers-only")
            request.return_representation = false;
        else if (t == "count=exact" || t == "count=planned" || t == "count=estimated")
            request.count_exact = true;
        else if (t.rfind("resolution=", 0) == 0)
            throw ApiException{
                errors::unsupported("Upserts (Prefer: " + token + ") are not supported")};
    }
    // Set after the Prefer loop so that return=minimal has no effect on reads and function calls.
    if (request.action == Action::Read || request.action == Action::Call)
        request.return_representation = true;
    // A substring search, so the type is also found within a longer Accept list or with a suffix
    // such as +json.
    const std::string accept = lower(raw.accept);
    request.singular = accept.find("application/vnd.pgrst.object") != std::string::npos;
    request.body = raw.body;
    return request;
}

}  // namespace tessaro::gateway
