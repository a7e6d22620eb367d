#include "core/codec/yaml_tree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <sstream>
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

class TreeBuilder : public YAML::EventHandler {
public:
    explicit TreeBuilder(std::string_view text) : text_(text) {}

    YamlDocument take() {
        if (!has_root_) {
            doc_.nodes.push_back(YamlNode{.kind = YamlKind::Null, .empty = true});
            doc_.root = 0;
        }
        return std::move(doc_);
    }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const NullSource source = inspect_null(text_, mark.pos);
        YamlNode node{.kind = YamlKind::Null,
                      .empty = !source.explicit_null,
                      .value = source.word,
                      .mark = source.explicit_null ? seen(mark) : empty_value_mark(mark)};
        if (!source.local_tag.empty() && !source.explicit_null) {
            // A tag with nothing after it at the end of the input: an
            // empty tagged scalar, as it reads everywhere else.
            node.kind = YamlKind::Scalar;
            node.empty = false;
            node.tag = source.local_tag;
        }
        add(std::move(node), anchor);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        seen(mark);
        if (anchor == 0 || anchor > anchors_.size())
            throw Failure{YamlSyntaxError{to_mark(mark), true, "unknown anchor"}};
        attach(anchors_[anchor - 1]);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        YamlNode node{.kind = YamlKind::Scalar, .value = value, .mark = seen(mark)};
        if (tag == "!") {
            node.style = YamlScalarStyle::Quoted;
        } else if (tag != "?") {
            node.tag = tag;
            if (written_quoted(text_, mark.pos)) node.style = YamlScalarStyle::Quoted;
        }
        add(std::move(node), anchor);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(YamlKind::Sequence, mark, tag, anchor);
    }
    void OnSequenceEnd() override { open_.pop_back(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(YamlKind::Mapping, mark, tag, anchor);
    }
    void OnMapEnd() override { open_.pop_back(); }

private:
    std::string_view text_;
    YamlDocument doc_;
    bool has_root_ = false;
    std::vector<std::uint32_t> open_;
    std::vector<std::uint32_t> anchors_;  // anchor id - 1 -> node
    // The last mark the parser gave, with its byte offset: marks only move
    // forward, so positions between two marks are counted from it.
    YAML::Mark last_{};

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
        YamlNode node{.kind = kind, .mark = seen(mark)};
        if (tag != "?" && tag != "!") node.tag = tag;
        const std::uint32_t index = add(std::move(node), anchor);
        open_.push_back(index);
    }

    std::uint32_t add(YamlNode node, YAML::anchor_t anchor) {
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.push_back(std::move(node));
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
            doc_.nodes[open_.back()].children.push_back(index);
        }
    }
};

// Heights without recursion: a chain of aliases may go far deeper than the
// text's own nesting, and a cycle must end rather than loop.
std::vector<std::uint16_t> compute_heights(const std::vector<YamlNode>& nodes) {
    constexpr auto saturated = static_cast<std::uint16_t>(yaml_nesting_limit + 1);
    enum : std::uint8_t { Unseen, Active, Done };
    std::vector<std::uint16_t> height(nodes.size(), 0);
    std::vector<std::uint8_t> state(nodes.size(), Unseen);
    struct Frame {
        std::uint32_t node;
        std::size_t next;
        std::uint16_t deepest;
    };
    std::vector<Frame> stack;
    for (std::uint32_t start = 0; start < nodes.size(); ++start) {
        if (state[start] != Unseen) continue;
        stack.push_back({start, 0, 0});
        state[start] = Active;
        while (!stack.empty()) {
            Frame& f = stack.back();
            const YamlNode& n = nodes[f.node];
            if (f.next < n.children.size()) {
                const std::uint32_t child = n.children[f.next++];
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
            const bool collection = n.kind == YamlKind::Sequence || n.kind == YamlKind::Mapping;
            const auto h = static_cast<std::uint16_t>(
                std::min<unsigned>(saturated, f.deepest + (collection ? 1u : 0u)));
            height[f.node] = h;
            state[f.node] = Done;
            stack.pop_back();
            if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, h);
        }
    }
    return height;
}

}  // namespace

std::expected<YamlDocument, YamlSyntaxError> parse_yaml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::istringstream input{std::string(text)};
    TreeBuilder builder(text);
    try {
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
    } catch (Failure& f) {
        return std::unexpected(std::move(f.error));
    } catch (const YAML::Exception& e) {
        return std::unexpected(YamlSyntaxError{to_mark(e.mark), !e.mark.is_null(), e.msg});
    } catch (const std::exception& e) {
        return std::unexpected(YamlSyntaxError{{}, false, e.what()});
    }
    YamlDocument doc = builder.take();
    doc.heights = compute_heights(doc.nodes);
    return doc;
}

}  // namespace quelt_core::codec
