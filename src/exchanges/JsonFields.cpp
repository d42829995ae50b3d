#include "exchanges/JsonFields.h"

#include "util/TextParsing.h"

#include <stdexcept>

const TJson& Member(const TJson& Object, const char* Name) {
    if (!Object.is_object())
        throw std::runtime_error(std::string("Expected an object with \"") + Name + "\"");
    const auto It = Object.find(Name);
    if (It == Object.end())
        throw std::runtime_error(std::string("Member \"") + Name + "\" not found");
    return *It;
}

QString JsonText(const TJson& Value) {
    if (Value.is_string())
        return QString::fromStdString(Value.get<std::string>());
    if (Value.is_null())
        return {};
    return QString::fromStdString(Value.dump());
}

QString MemberText(const TJson& Object, const char* Name) {
    return JsonText(Member(Object, Name));
}

TExtended MemberNumber(const TJson& Object, const char* Name) {
    return ParseFloat(MemberText(Object, Name));
}

QString AnswerMessage(const TJson& Value) {
    if (Value.is_object()) {
        for (const char* Name : {"message", "msg", "reason", "error_description", "error"}) {
            auto It = Value.find(Name);
            if (It != Value.end() && It->is_string() && !It->get<std::string>().empty())
                return QString::fromStdString(It->get<std::string>());
        }
    } else if (Value.is_array() && Value.size() >= 3 && Value[0] == "error" && Value[2].is_string()) {
        return QString::fromStdString(Value[2].get<std::string>());
    }
    return QString::fromStdString(Value.dump()).left(200);
}
