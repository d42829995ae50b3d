#pragma once

#include <QString>
#include <exception>

class QWidget;

// The application's error display: a modal message box with the error's message.
void ShowErrorMessage(QWidget* Parent, const QString& Text);
// A modal error question with Yes (the default) and No; true for Yes.
bool AskErrorQuestion(QWidget* Parent, const QString& Text);

// Every user-interface handler runs inside this guard: an exception must never leave a Qt slot.
template <class F> void Guarded(QWidget* Parent, F&& Fn) noexcept {
    try {
        Fn();
    } catch (const std::exception& E) {
        ShowErrorMessage(Parent, QString::fromUtf8(E.what()));
    } catch (...) {
        ShowErrorMessage(Parent, QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for connect(); Args are the signal arguments the handler takes.
template <class... Args, class F> auto GuardedSlot(QWidget* Parent, F Fn) {
    return [Parent, Fn = std::move(Fn)](Args... A) { Guarded(Parent, [&] { Fn(A...); }); };
}
