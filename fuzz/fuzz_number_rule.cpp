// The number rule and the store-id lists, on any text.
#include "Field.h"
#include "NumberRule.h"

#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const double real = NumberRule::readReal(text);
    NumberRule::truncateToInteger(real);
    NumberRule::truncateToInt32(real);
    NumberRule::readInteger(text);
    NumberRule::readInt32(text);
    NumberRule::readStoreIds(text);
    // A field holding the text, and one holding the real.
    const Field asText{text};
    const Field asReal{QJsonValue(real)};
    asText.text();
    asText.toId();
    asText.toInt();
    asText.toReal();
    asReal.text();
    asReal.toId();
    asReal.toInt();
    return 0;
}
