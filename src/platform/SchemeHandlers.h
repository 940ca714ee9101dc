#pragma once

#include <QString>

// Whether the desktop has an application registered for a URL scheme, read
// from the freedesktop.org MIME associations ("x-scheme-handler/<scheme>" in
// mimeapps.list and mimeinfo.cache). Qt can open a URL but cannot say
// beforehand whether anything will take it. A browser named by $BROWSER
// takes web addresses too, as xdg-open gives them to it.
namespace SchemeHandlers {

bool hasHandler(const QString &scheme);

} // namespace SchemeHandlers
