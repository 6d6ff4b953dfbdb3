/*
 * Holds the arithmetic of a single mark and its translation to and from JSON. Reading is all or
 * nothing: fromJson runs decode, which checks each key's type before using it, and one refused
 * record makes listFromJson refuse the whole list. Geometry questions go through pointList, which
 * hides a null point list, while isStroke and paintedWidth tell a null list from an empty one.
 * Point lists are shared between copies, so a change builds a new list.
 */
#include "core/editor/Annotation.h"

#include "core/editor/StrokeGeometry.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

namespace {

// Indexed by the value of Kind, so the order must follow the enum. kindFrom searches the same
// eight entries, so a new kind needs its name here and a larger loop bound there.
const char* const kKindNames[] = {"arrow", "rectangle", "ellipse", "text", "highlight", "pixelate", "counter", "pen"};

json pointToJson(QPointF p)
{
    return json::array({p.x(), p.y()});
}

// A number as read: one beyond the limit (infinity too, from a literal too large for a double)
// is brought to it, so moving or scaling it stays finite.
double bounded(const json& value)
{
    return std::clamp(value.get<double>(), -Annotation::kNumberLimit, Annotation::kNumberLimit);
}

std::optional<QPointF> pointFromJson(const json& value)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    return QPointF(bounded(value[0]), bounded(value[1]));
}

// A present key holding null counts as absent; any other wrong type refuses the record.
const json* optionalValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    // The pointer leads into `object` itself and is good only as long as that object lives
    // unchanged.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// For required numbers: a null value refuses the record here, where optionalValue would treat it
// as absent. `out` is untouched on failure.
bool readNumber(const json& object, const char* key, double& out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return false;
    out = bounded(*it);
    return true;
}

// Fills the fields a mark may lack. False means a key was present with a wrong type; the mark may
// then be partly filled, and decode discards it.
bool readOptionals(const json& object, Annotation& mark)
{
    if (const json* text = optionalValue(object, "text")) {
        if (!text->is_string())
            return false;
        mark.text = QString::fromStdString(text->get<std::string>());
    }
    if (const json* size = optionalValue(object, "fontSize")) {
        if (!size->is_number())
            return false;
        mark.fontSize = bounded(*size);
    }
    // The library keeps non-negative integers as unsigned, hence the extra range check:
    // 9223372036854775807 is accepted, one more is refused. A number written as 1.0 is a float and
    // refused as well.
    if (const json* number = optionalValue(object, "number")) {
        // Beyond the signed 64-bit range is a wrong type, never a wrapped value.
        if (!number->is_number_integer() || (number->is_number_unsigned() && number->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            return false;
        mark.number = number->get<qint64>();
    }
    if (const json* points = optionalValue(object, "points")) {
        if (!points->is_array())
            return false;
        QList<QPointF> list;
        list.reserve(qsizetype(points->size()));
        for (const json& value : *points) {
            const auto point = pointFromJson(value);
            if (!point)
                return false;
            list.append(*point);
        }
        // An empty array still yields a non-null list, which keeps a highlight with no points a
        // stroke after reading.
        mark.points = Annotation::makePoints(std::move(list));
    }
    return true;
}

std::optional<Annotation> decode(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    Annotation mark;
    const auto id = object.find("id");
    const auto kind = object.find("kind");
    const auto start = object.find("start");
    const auto end = object.find("end");
    const auto color = object.find("color");
    // These iterators are dereferenced below, so all five keys must be known to exist first.
    if (id == object.end() || kind == object.end() || start == object.end() || end == object.end() || color == object.end())
        return std::nullopt;
    if (!id->is_string() || !kind->is_string())
        return std::nullopt;
    mark.id = QUuid::fromString(QString::fromStdString(id->get<std::string>()));
    const auto kindValue = Annotation::kindFrom(kind->get<std::string>());
    const auto startPoint = pointFromJson(*start);
    const auto endPoint = pointFromJson(*end);
    const auto colorValue = RGBAColor::fromJson(*color);
    // Text that is no valid UUID comes back as a null id, so this one test covers it along with
    // the other failed conversions.
    if (mark.id.isNull() || !kindValue || !startPoint || !endPoint || !colorValue)
        return std::nullopt;
    mark.kind = *kindValue;
    mark.start = *startPoint;
    mark.end = *endPoint;
    mark.color = *colorValue;
    if (!readNumber(object, "lineWidth", mark.lineWidth) || !readOptionals(object, mark))
        return std::nullopt;
    return mark;
}

} // namespace

Annotation::Points Annotation::makePoints(QList<QPointF> points)
{
    return std::make_shared<const QList<QPointF>>(std::move(points));
}

// The reference belongs to the shared list, or to a static empty one, so it must not be kept after
// the mark's points are replaced.
const QList<QPointF>& Annotation::pointList() const
{
    static const QList<QPointF> none;
    return points ? *points : none;
}

QRectF Annotation::rect() const
{
    // Start and end may lie in any order after a drag: (10, 5) to (4, 9) gives the rectangle at
    // (4, 5), 6 wide and 4 high.
    return QRectF(std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::abs(end.x() - start.x()),
                  std::abs(end.y() - start.y()));
}

double Annotation::counterRadius() const
{
    // The radius follows the line width: 2.5 gives 14.5, 7 gives 26.2.
    return 2.6 * lineWidth + 8;
}

bool Annotation::isStroke() const
{
    return kind == Kind::pen || (kind == Kind::highlight && points);
}

double Annotation::paintedWidth() const
{
    // Only a highlight with a point list is widened: a line width of 4 paints 16. A highlight
    // without one is a plain rectangle and keeps its width.
    return kind == Kind::highlight && points ? lineWidth * highlightWidthFactor : lineWidth;
}

std::optional<QRectF> Annotation::strokeBounds() const
{
    const auto bounds = StrokeGeometry::bounds(pointList());
    if (!bounds)
        return std::nullopt;
    // The points mark the middle of the line, so the paint reaches half its width to each side.
    const double half = paintedWidth() / 2;
    return bounds->adjusted(-half, -half, half, half);
}

void Annotation::move(QSizeF by)
{
    const QPointF delta(by.width(), by.height());
    start += delta;
    end += delta;
    if (!points)
        return;
    // Builds a fresh list because other copies of this mark, such as undo snapshots, may hold the
    // old one.
    QList<QPointF> moved;
    moved.reserve(points->size());
    for (const QPointF& p : *points)
        moved.append(StrokeGeometry::rounded(p + delta));
    points = makePoints(std::move(moved));
}

QString Annotation::kindText(Kind kind)
{
    return QString::fromLatin1(kKindNames[int(kind)]);
}

std::optional<Annotation::Kind> Annotation::kindFrom(const std::string& text)
{
    for (int i = 0; i < 8; ++i) {
        if (text == kKindNames[i])
            return Kind(i);
    }
    return std::nullopt;
}

bool Annotation::isFinite() const
{
    // `number` needs no test, being an integer, and an absent font size counts as 0, which is
    // finite.
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    return finite(start) && finite(end) && std::isfinite(lineWidth) && std::isfinite(fontSize.value_or(0))
        && std::all_of(pointList().begin(), pointList().end(), finite);
}

json Annotation::toJson() const
{
    json object = {
        {"id", id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
        {"kind", kKindNames[int(kind)]},
        {"start", pointToJson(start)},
        {"end", pointToJson(end)},
        {"color", color.toJson()},
        {"lineWidth", lineWidth},
    };
    // Absent optionals are left out rather than written as null. An empty point list is written as
    // [], so null and empty stay distinct across a round trip.
    if (text)
        object["text"] = text->toStdString();
    if (fontSize)
        object["fontSize"] = *fontSize;
    if (number)
        object["number"] = *number;
    if (points) {
        json list = json::array();
        for (const QPointF& p : *points)
            list.push_back(pointToJson(p));
        object["points"] = std::move(list);
    }
    return object;
}

std::optional<Annotation> Annotation::fromJson(const json& json)
{
    // Turns any exception of the JSON library raised while decoding into a refused record.
    try {
        return decode(json);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

json Annotation::listToJson(const QList<Annotation>& annotations)
{
    json list = json::array();
    for (const Annotation& mark : annotations)
        list.push_back(mark.toJson());
    return list;
}

std::optional<QList<Annotation>> Annotation::listFromJson(const json& json)
{
    if (!json.is_array())
        return std::nullopt;
    QList<Annotation> marks;
    // One bad record refuses everything, so a partial list is never returned. An empty array is
    // valid and gives an empty list.
    for (const auto& value : json) {
        auto mark = fromJson(value);
        if (!mark)
            return std::nullopt;
        marks.append(std::move(*mark));
    }
    return marks;
}

namespace {

// Qt compares points fuzzily; marks compare their doubles exactly.
bool same(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool samePoints(const Annotation::Points& a, const Annotation::Points& b)
{
    // Copies of a mark usually share one list, so equal pointers settle it without walking the
    // points. This also covers two nulls; null against an empty list is unequal.
    if (a == b)
        return true;
    if (!a || !b || a->size() != b->size())
        return false;
    return std::equal(a->begin(), a->end(), b->begin(), same);
}

} // namespace

bool operator==(const Annotation& a, const Annotation& b)
{
    return a.id == b.id && a.kind == b.kind && same(a.start, b.start) && same(a.end, b.end) && a.color == b.color
        && a.lineWidth == b.lineWidth && a.text == b.text && a.fontSize == b.fontSize && a.number == b.number
        && samePoints(a.points, b.points);
}

} // namespace kivano
