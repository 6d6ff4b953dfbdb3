// The index text read straight into records: a reader of plain JSON, or where the text is not
// plain the JSON library's event parser, feeds each object's keys to the record's fields, without
// building a document of 10,000 objects first. What it accepts is exactly what parsing the whole
// document and reading each object would accept.
#include "app/store/CaptureIndex.h"

#include "core/store/CaptureItemFields.h"
#include "core/store/PlainJson.h"

#include <nlohmann/json.hpp>

namespace kivano::CaptureIndex {

namespace {

using nlohmann::json;

class IndexEvents final : public nlohmann::json_sax<json> {
public:
    Decoded decoded;

    bool null() override { return scalar(JsonScalar::Type::null); }
    bool boolean(bool value) override
    {
        if (JsonScalar* field = scalarField(JsonScalar::Type::boolean))
            field->boolean = value;
        return level_ > kTop;
    }
    bool number_integer(number_integer_t value) override
    {
        if (JsonScalar* field = scalarField(JsonScalar::Type::integer))
            field->integer = value;
        return level_ > kTop;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (JsonScalar* field = scalarField(JsonScalar::Type::unsignedInteger))
            field->unsignedInteger = value;
        return level_ > kTop;
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        if (JsonScalar* field = scalarField(JsonScalar::Type::floating))
            field->floating = value;
        return level_ > kTop;
    }
    bool string(string_t& value) override
    {
        if (JsonScalar* field = scalarField(JsonScalar::Type::string))
            field->text.swap(value);
        return level_ > kTop;
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        if (level_ == kList && nested_ == 0) {
            level_ = kRecord;
            return true;
        }
        return startNested();
    }
    bool key(string_t& name) override
    {
        if (nested_ == 0)
            slot_ = CaptureItemFields::slotOf(name);
        return true;
    }
    bool end_object() override
    {
        if (endNested())
            return true;
        if (auto record = fields_.take())
            decoded.records.append(std::move(*record));
        else
            ++decoded.unreadable;
        level_ = kList;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (level_ == kTop) {
            level_ = kList;
            return true;
        }
        return startNested();
    }
    bool end_array() override
    {
        if (!endNested())
            level_ = kTop;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Where the parser stands: outside the list, in it between records, or inside a record.
    enum Level { kTop, kList, kRecord };

    // The field a scalar goes to, made present with the given type; none when the scalar is
    // an entry of the list (not a record), inside a skipped value, or under a key no field has.
    JsonScalar* scalarField(JsonScalar::Type type)
    {
        if (nested_ > 0)
            return nullptr;
        if (level_ == kList) {
            ++decoded.unreadable;
            return nullptr;
        }
        if (level_ != kRecord || slot_ == CaptureItemFields::kUnknown)
            return nullptr;
        JsonScalar& field = fields_.at(slot_);
        field.type = type;
        return &field;
    }
    bool scalar(JsonScalar::Type type)
    {
        scalarField(type);
        return level_ > kTop;
    }
    // An array or object that is not the list or a record: a list entry that cannot be a
    // record, or a value of the wrong type for a record's field; its contents are skipped.
    bool startNested()
    {
        if (level_ == kTop)
            return false;
        if (nested_ == 0)
            scalarField(JsonScalar::Type::structured);
        ++nested_;
        return true;
    }
    bool endNested()
    {
        if (nested_ == 0)
            return false;
        --nested_;
        return true;
    }

    Level level_ = kTop;
    int nested_ = 0;
    int slot_ = CaptureItemFields::kUnknown;
    CaptureItemFields fields_;
};

} // namespace

std::optional<Decoded> decode(QByteArrayView text)
{
    // About 300 bytes a record: one allocation instead of a growing list of large records.
    const qsizetype expected = text.size() / 256;
    {
        IndexEvents events;
        events.decoded.records.reserve(expected);
        if (PlainJson::read(text, events))
            return std::move(events.decoded);
    }
    IndexEvents events;
    events.decoded.records.reserve(expected);
    if (!json::sax_parse(text.begin(), text.end(), &events))
        return std::nullopt;
    return std::move(events.decoded);
}

} // namespace kivano::CaptureIndex
