#include "core/codec/yaml_tree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <istream>
#include <new>
#include <streambuf>
#include <utility>

namespace quelt_core::codec {

std::string YamlSyntaxError::to_string() const {
    if (!has_mark) return message;
    return message + " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

namespace {

// Thrown by the handler inside the parser's callbacks and caught in parse_yaml.
struct Failure {
    YamlSyntaxError error;
};

YamlMark to_mark(const YAML::Mark& m) { return YamlMark{m.line, m.column}; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ends_plain_token(std::string_view rest) {
    if (rest.empty()) return true;
    const char c = rest.front();
    return is_blank(c) || c == ',' || c == ']' || c == '}' || c == '#';
}

// What stands in the text where the parser reported a null. The parser
// reports ~, null, a key with nothing after it and a tag or anchor with no
// value all the same way; the text tells them apart.
struct NullSource {
    bool explicit_null = false;
    std::string word;  // ~, null, Null or NULL as written
    std::string local_tag;
};

// The text of a node after its properties (a tag and an anchor, in either
// order), and the local tag among them.
std::string_view after_properties(std::string_view text, int pos, std::string* local_tag) {
    if (pos < 0 || static_cast<std::size_t>(pos) > text.size()) return {};
    std::string_view rest = text.substr(static_cast<std::size_t>(pos));
    for (int i = 0; i < 2 && !rest.empty() && (rest.front() == '!' || rest.front() == '&'); ++i) {
        std::size_t end = 0;
        while (end < rest.size() && !is_blank(rest[end])) ++end;
        const std::string_view token = rest.substr(0, end);
        if (local_tag && token.size() > 1 && token[0] == '!' && token[1] != '!' && token[1] != '<')
            *local_tag = token;
        rest.remove_prefix(end);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    }
    return rest;
}

NullSource inspect_null(std::string_view text, int pos) {
    NullSource out;
    const std::string_view rest = after_properties(text, pos, &out.local_tag);
    for (const std::string_view word : {"~", "null", "Null", "NULL"}) {
        if (rest.starts_with(word) && ends_plain_token(rest.substr(word.size()))) {
            out.explicit_null = true;
            out.word = word;
            break;
        }
    }
    return out;
}

// The parser tells plain from quoted only for untagged scalars; for a tagged
// one the text after the tag tells.
bool written_quoted(std::string_view text, int pos) {
    const std::string_view rest = after_properties(text, pos, nullptr);
    return !rest.empty() && (rest.front() == '\'' || rest.front() == '"' || rest.front() == '|' || rest.front() == '>');
}

// Length of the well-formed UTF-8 sequence at the start of `t`, 0 if none.
std::size_t utf8_sequence(std::string_view t) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    const auto continuation = [&](std::size_t i) { return i < t.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    std::size_t n = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
    else return 0;
    for (std::size_t i = 1; i < n; ++i)
        if (!continuation(i)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) > 0x9F) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) > 0x8F) return 0;
    return n;
}

// The parser reads the escapes \N and \_ of a double-quoted text as the lone
// bytes 0x85 and 0xA0 rather than as NEL and NBSP. Texts written that way
// are put back as the characters they stand for; in a text parsed from
// valid UTF-8 no other escape leaves such a byte.
bool repair_short_escapes(std::string_view value, std::string& out) {
    if (value.find_first_of("\x85\xA0") == std::string_view::npos) return false;
    bool repaired = false;
    out.clear();
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t n = utf8_sequence(value.substr(i));
        const auto c = static_cast<unsigned char>(value[i]);
        if (n == 0 && (c == 0x85 || c == 0xA0)) {
            out += '\xC2';
            out += value[i];
            repaired = true;
            ++i;
            continue;
        }
        const std::size_t take = n == 0 ? 1 : n;
        out.append(value.substr(i, take));
        i += take;
    }
    return repaired;
}

class TreeBuilder : public YAML::EventHandler {
public:
    explicit TreeBuilder(std::string_view text) : text_(text) {
        // Scalars decode to at most about their own length, so the text
        // buffer rarely grows past this.
        doc_.text.reserve(text.size());
    }

    YamlDocument take() {
        if (!has_root_) {
            doc_.root = add_node(YamlStoredNode{.kind = YamlKind::Null, .empty = true});
        }
        doc_.children.shrink_to_fit();
        doc_.text.shrink_to_fit();
        return std::move(doc_);
    }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const NullSource source = inspect_null(text_, mark.pos);
        YamlStoredNode node{.kind = YamlKind::Null,
                            .empty = !source.explicit_null,
                            .mark = source.explicit_null ? seen(mark) : empty_value_mark(mark)};
        set_text(node, source.word);
        if (!source.local_tag.empty() && !source.explicit_null) {
            // A tag with nothing after it at the end of the input: an
            // empty tagged scalar, as it reads everywhere else.
            node.kind = YamlKind::Scalar;
            node.empty = false;
            node.tag = intern(source.local_tag);
        }
        add(node, anchor);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        seen(mark);
        if (anchor == 0 || anchor > anchors_.size())
            throw Failure{YamlSyntaxError{to_mark(mark), true, "unknown anchor"}};
        attach(anchors_[anchor - 1]);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        YamlStoredNode node{.kind = YamlKind::Scalar, .mark = seen(mark)};
        const std::string_view written = after_properties(text_, mark.pos, nullptr);
        if (written.starts_with('"') && repair_short_escapes(value, repaired_))
            set_text(node, repaired_);
        else
            set_text(node, value);
        if (tag == "!") {
            node.style = YamlScalarStyle::Quoted;
        } else if (tag != "?") {
            node.tag = intern(tag);
            if (written_quoted(text_, mark.pos)) node.style = YamlScalarStyle::Quoted;
        }
        add(node, anchor);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(YamlKind::Sequence, mark, tag, anchor);
    }
    void OnSequenceEnd() override { close(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(YamlKind::Mapping, mark, tag, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        std::uint32_t node;
        std::size_t first_pending;  // where its children start in pending_
    };

    std::string_view text_;
    YamlDocument doc_;
    bool has_root_ = false;
    std::vector<Open> open_;
    // The children of the open collections, innermost last; a collection's
    // own run moves to the document's child list when it closes.
    std::vector<std::uint32_t> pending_;
    std::vector<std::uint32_t> anchors_;  // anchor id - 1 -> node
    std::string repaired_;
    // The last mark the parser gave, with its byte offset: marks only move
    // forward, so positions between two marks are counted from it.
    YAML::Mark last_{};

    void set_text(YamlStoredNode& node, std::string_view value) {
        if (doc_.text.size() + value.size() > yaml_max_input)
            throw Failure{YamlSyntaxError{node.mark, true, "input too large"}};
        node.first = static_cast<std::uint32_t>(doc_.text.size());
        node.count = static_cast<std::uint32_t>(value.size());
        doc_.text += value;
    }

    std::uint32_t intern(std::string_view tag) {
        for (std::size_t i = 1; i < doc_.tags.size(); ++i)
            if (doc_.tags[i] == tag) return static_cast<std::uint32_t>(i);
        doc_.tags.emplace_back(tag);
        return static_cast<std::uint32_t>(doc_.tags.size() - 1);
    }

    YamlMark seen(const YAML::Mark& mark) {
        if (mark.pos >= last_.pos) last_ = mark;
        return to_mark(mark);
    }

    // The parser places a value that is not there at the next token, often
    // the next line; the fault belongs right after the key's colon.
    YamlMark empty_value_mark(const YAML::Mark& mark) {
        const auto from = static_cast<std::size_t>(std::max(last_.pos, 0));
        std::size_t p = std::min(static_cast<std::size_t>(std::max(mark.pos, 0)), text_.size());
        while (p > from && is_blank(text_[p - 1])) --p;
        if (p <= from || text_[p - 1] != ':') return to_mark(mark);
        YamlMark out = to_mark(last_);
        for (std::size_t i = from; i < p; ++i) {
            if (text_[i] == '\n') {
                ++out.line;
                out.column = 0;
            } else {
                ++out.column;
            }
        }
        return out;
    }

    void open(YamlKind kind, const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor) {
        if (open_.size() >= yaml_nesting_limit)
            throw Failure{YamlSyntaxError{to_mark(mark), true, std::string(yaml_recursion_limit_text), true}};
        YamlStoredNode node{.kind = kind, .mark = seen(mark)};
        if (tag != "?" && tag != "!") node.tag = intern(tag);
        const std::uint32_t index = add(node, anchor);
        open_.push_back(Open{index, pending_.size()});
    }

    void close() {
        const Open o = open_.back();
        open_.pop_back();
        YamlStoredNode& node = doc_.nodes[o.node];
        node.first = static_cast<std::uint32_t>(doc_.children.size());
        node.count = static_cast<std::uint32_t>(pending_.size() - o.first_pending);
        doc_.children.insert(doc_.children.end(), pending_.begin() + static_cast<std::ptrdiff_t>(o.first_pending),
                             pending_.end());
        pending_.resize(o.first_pending);
    }

    std::uint32_t add_node(const YamlStoredNode& node) {
        if (doc_.nodes.size() >= yaml_max_input)
            throw Failure{YamlSyntaxError{node.mark, true, "input too large"}};
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.push_back(node);
        return index;
    }

    std::uint32_t add(const YamlStoredNode& node, YAML::anchor_t anchor) {
        const std::uint32_t index = add_node(node);
        if (anchor != 0) {
            if (anchors_.size() < anchor) anchors_.resize(anchor, 0);
            anchors_[anchor - 1] = index;
        }
        attach(index);
        return index;
    }

    void attach(std::uint32_t index) {
        if (open_.empty()) {
            doc_.root = index;
            has_root_ = true;
        } else {
            pending_.push_back(index);
        }
    }
};

// Heights without recursion: a chain of aliases may go far deeper than the
// text's own nesting, and a cycle must end rather than loop.
std::vector<std::uint8_t> compute_heights(const YamlDocument& doc) {
    constexpr auto saturated = static_cast<std::uint8_t>(yaml_nesting_limit + 1);
    enum : std::uint8_t { Unseen, Active, Done };
    const std::size_t count = doc.nodes.size();
    std::vector<std::uint8_t> height(count, 0);
    // Scalars are leaves of height 0: only collections need a walk.
    std::vector<std::uint8_t> state(count, Unseen);
    struct Frame {
        std::uint32_t node;
        std::uint32_t next;
        std::uint8_t deepest;
    };
    const auto is_collection = [&](std::uint32_t i) {
        return doc.nodes[i].kind == YamlKind::Sequence || doc.nodes[i].kind == YamlKind::Mapping;
    };
    std::vector<Frame> stack;
    for (std::uint32_t start = 0; start < count; ++start) {
        if (state[start] != Unseen || !is_collection(start)) continue;
        stack.push_back({start, 0, 0});
        state[start] = Active;
        while (!stack.empty()) {
            Frame& f = stack.back();
            const YamlStoredNode& n = doc.nodes[f.node];
            if (f.next < n.count) {
                const std::uint32_t child = doc.children[n.first + f.next++];
                if (!is_collection(child)) continue;
                if (state[child] == Done) {
                    f.deepest = std::max(f.deepest, height[child]);
                } else if (state[child] == Active) {
                    f.deepest = saturated;
                } else {
                    state[child] = Active;
                    stack.push_back({child, 0, 0});
                }
                continue;
            }
            const auto h = static_cast<std::uint8_t>(std::min<unsigned>(saturated, f.deepest + 1u));
            height[f.node] = h;
            state[f.node] = Done;
            stack.pop_back();
            if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, h);
        }
    }
    return height;
}

// The text as an input stream without a copy of it.
class ViewStreamBuf : public std::streambuf {
public:
    explicit ViewStreamBuf(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

}  // namespace

std::expected<YamlDocument, YamlSyntaxError> parse_yaml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.size() > yaml_max_input) return std::unexpected(YamlSyntaxError{{}, false, "input too large"});
    try {
        ViewStreamBuf buffer(text);
        std::istream input(&buffer);
        TreeBuilder builder(text);
        YAML::Parser parser(input);
        if (parser.HandleNextDocument(builder)) {
            // A second document is refused whatever it holds; its events go
            // to a handler that keeps nothing.
            struct Discard : YAML::EventHandler {
                void OnDocumentStart(const YAML::Mark&) override {}
                void OnDocumentEnd() override {}
                void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
                void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
                void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
                void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                                     YAML::EmitterStyle::value) override {}
                void OnSequenceEnd() override {}
                void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                                YAML::EmitterStyle::value) override {}
                void OnMapEnd() override {}
            } discard;
            if (parser.HandleNextDocument(discard))
                return std::unexpected(YamlSyntaxError{{}, false, std::string(yaml_many_documents_text)});
        }
        YamlDocument doc = builder.take();
        doc.heights = compute_heights(doc);
        return doc;
    } catch (Failure& f) {
        return std::unexpected(std::move(f.error));
    } catch (const YAML::Exception& e) {
        return std::unexpected(YamlSyntaxError{to_mark(e.mark), !e.mark.is_null(), e.msg});
    } catch (const std::bad_alloc&) {
        return std::unexpected(YamlSyntaxError{{}, false, "out of memory"});
    } catch (const std::exception& e) {
        return std::unexpected(YamlSyntaxError{{}, false, e.what()});
    }
}

}  // namespace quelt_core::codec
