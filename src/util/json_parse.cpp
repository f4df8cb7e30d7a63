/*
 * Feeds nlohmann's SAX parser into a builder that grows the value in place. Start events push an
 * open container and end events pop it; a key event picks the element that the next value fills.
 * The two public functions differ only in whether an error is thrown or turned into a discarded
 * value.
 */
#include "util/json_parse.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ds::util {
namespace {

// Objects up to this many keys are searched as Json::parse does; larger ones get an index.
constexpr std::size_t kIndexedFrom = 16;

// Builds the value from the parser's events, as nlohmann's own DOM builder does, except that an
// object's keys are found through an index once it has grown.
class DomBuilder {
public:
    // Keeps a reference, so root must outlive the builder.
    DomBuilder(Json& root, bool allow_exceptions) : root_(root), allow_exceptions_(allow_exceptions) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    // The parser passes its text by non-const reference, so it can be moved instead of copied.
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) {
        // The pointer from place stays good while this object is open, because its parent gets no
        // new entry until it closes.
        open_.push_back(Open{place(Json::value_t::object), nullptr});
        return true;
    }
    bool key(Json::string_t& name) {
        Open& open = open_.back();
        auto& entries = open.value->get_ref<Json::object_t&>();
        // With 16 entries in place, the next new or repeated key first builds the index from them;
        // later keys are added to it below.
        if (!open.index && entries.size() >= kIndexedFrom) {
            open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < entries.size(); ++i) open.index->emplace(entries.begin()[i].first, i);
        }
        if (open.index) {
            auto found = open.index->find(name);
            if (found != open.index->end()) {
                // For a repeated key the coming value overwrites the old one where it stands.
                element_ = &entries.begin()[found->second].second;
                return true;
            }
            // Positions are stored, not pointers, since entries move when their vector grows. This
            // has to come before emplace_back, which empties name and raises the size.
            open.index->emplace(name, entries.size());
        } else {
            for (auto& entry : entries) {
                if (entry.first == name) {
                    element_ = &entry.second;
                    return true;
                }
            }
        }
        // The null holds the place until the value arrives.
        entries.emplace_back(std::move(name), nullptr);
        element_ = &entries.back().second;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back(Open{place(Json::value_t::array), nullptr});
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        errored_ = true;
        // Syntax errors and numbers out of range both arrive here; returning false ends the parse.
        if (allow_exceptions_) throw error;
        return false;
    }
    bool errored() const { return errored_; }

private:
    struct Open {
        Json* value;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;  // key -> position
    };

    template <class V>
    bool value(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    // Where a new value goes: the root, the end of the open array, or the element of the last key.
    template <class V>
    Json* place(V&& v) {
        if (open_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& items = parent.get_ref<Json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *element_ = Json(std::forward<V>(v));
        return element_;
    }

    Json& root_;
    bool allow_exceptions_;
    bool errored_ = false;
    std::vector<Open> open_;
    Json* element_ = nullptr;
};

Json parse(std::string_view text, bool allow_exceptions) {
    Json result;
    DomBuilder builder(result, allow_exceptions);
    Json::sax_parse(text.begin(), text.end(), &builder);
    // Drops whatever was built before the error, so no half-filled value gets out.
    if (builder.errored()) return Json(Json::value_t::discarded);
    return result;
}

}  // namespace

Json parse_json(std::string_view text) { return parse(text, true); }

Json parse_json_or_discarded(std::string_view text) { return parse(text, false); }

}  // namespace ds::util
