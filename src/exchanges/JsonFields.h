#pragma once

#include "net/RESTConnection.h"
#include "util/Extended.h"

#include <QString>
#include <cstdint>

// Reading members of exchange answers. A missing member is an error of the answer's shape.
const TJson& Member(const TJson& Object, const char* Name);
// A value as text: strings as they are, numbers and Booleans as written.
QString JsonText(const TJson& Value);
QString MemberText(const TJson& Object, const char* Name);
TExtended MemberNumber(const TJson& Object, const char* Name);
// The exchange's own words in an error answer: "message", "msg", "reason", "error" or
// "error_description" of an object, the text of ["error", code, text]; else the answer as written,
// cut at 200 characters.
QString AnswerMessage(const TJson& Value);
