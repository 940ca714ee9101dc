#pragma once

#include <QJsonValue>
#include <QString>

#include <variant>

// One record field: unset, or exactly the value that arrived (number, text,
// list or map). Every computation reads it through the number rule. Texts
// read from the local store are kept as QStrings: a QJsonValue text costs a
// container of its own, which dominated large reads.
class Field
{
public:
    Field() = default;
    Field(const QJsonValue &value); // null and undefined leave it unset
    Field(const QString &text) : m_value(text) {}
    Field(QString &&text) : m_value(std::move(text)) {}
    Field(const char16_t *text) : m_value(QString::fromUtf16(text)) {}
    Field(qint64 number) : m_value(QJsonValue(number)) {}
    Field(int number) : m_value(QJsonValue(number)) {}
    Field(double number) : m_value(QJsonValue(number)) {}

    bool isSet() const { return m_value.index() != 0; }
    void clear() { m_value = std::monostate(); }

    // The value as it arrived; undefined when unset.
    QJsonValue json() const;
    bool isText() const;

    // Text form: unset gives "", numbers in decimal, lists and maps as JSON.
    QString text() const;
    qint64 toId() const;
    int toInt() const;
    double toReal() const;

    bool operator==(const Field &other) const;

private:
    // Unset, a value as it arrived (never null or undefined), or a text.
    std::variant<std::monostate, QJsonValue, QString> m_value;
};
