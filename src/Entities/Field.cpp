/*
 * Turns a record field back and forth between the value it arrived with, the text read from the
 * local store, and the number forms that computations need. The constructor drops null and
 * undefined, so an unset field stays apart from any set value. Each reader branches on which
 * variant alternative is held. Texts go through NumberRule, JSON numbers through an integer path
 * or a real path, and booleans become 1 or 0.
 */
#include "Field.h"

#include "NumberRule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QLocale>

#include <limits>

Field::Field(const QJsonValue &value)
{
    if (!value.isNull() && !value.isUndefined())
        m_value = value;
}

bool Field::isText() const
{
    const QJsonValue *value = std::get_if<QJsonValue>(&m_value);
    // Index 2 is the QString alternative, so a text read from the store counts as text, just as a
    // JSON string does.
    return value ? value->isString() : m_value.index() == 2;
}

QJsonValue Field::json() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return *text;
    if (const QJsonValue *value = std::get_if<QJsonValue>(&m_value))
        return *value;
    return QJsonValue(QJsonValue::Undefined);
}

bool Field::operator==(const Field &other) const
{
    // When either side holds a store text, it can only equal another text with the same
    // characters; the number 5 never equals the text "5".
    if (m_value.index() == 2 || other.m_value.index() == 2)
        return isText() && other.isText() && text() == other.text();
    return json() == other.json();
}

QString Field::text() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return *text;
    const QJsonValue *set = std::get_if<QJsonValue>(&m_value);
    if (!set)
        return {};
    const QJsonValue &value = *set;
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // The lowest qint64 serves as a marker, because toInteger gives it back for a double that
        // is not a whole number. So 3.0 prints as "3", while 2.5 falls through and prints as
        // "2.5".
        constexpr qint64 marker = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(marker);
        if (whole != marker)
            return QString::number(whole);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        // Booleans become "1" and "0", the same values toId gives them.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

qint64 Field::toId() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return NumberRule::readInteger(*text);
    const QJsonValue *set = std::get_if<QJsonValue>(&m_value);
    if (!set)
        return 0;
    const QJsonValue &value = *set;
    switch (value.type()) {
    case QJsonValue::String:
        return NumberRule::readInteger(value.toString());
    case QJsonValue::Double: {
        // Integers keep all 64 bits; other reals are cut toward zero.
        constexpr qint64 marker = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(marker);
        return whole != marker ? whole : NumberRule::truncateToInteger(value.toDouble());
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

int Field::toInt() const
{
    // Texts go straight to the 32-bit reader. Every other kind passes through toId and is clamped
    // below, so a JSON value of 3000000000 gives 2147483647.
    if (isText())
        return NumberRule::readInt32(text());
    const qint64 value = toId();
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

double Field::toReal() const
{
    if (const QString *text = std::get_if<QString>(&m_value))
        return NumberRule::readReal(*text);
    const QJsonValue *set = std::get_if<QJsonValue>(&m_value);
    if (!set)
        return 0.0;
    const QJsonValue &value = *set;
    switch (value.type()) {
    case QJsonValue::String:
        return NumberRule::readReal(value.toString());
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}
