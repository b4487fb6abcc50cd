#pragma once

#include "platform/UserMessages.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace mivora::test {

/// Message boxes for tests: records every box shown and answers questions and input boxes from answers given
/// in advance, in order. A question or input box nobody scripted an answer for, or an answer left unused when
/// the object goes, fails the test: a box the code was not expected to show is a fault of its own.
class ScriptedMessages : public platform::UserMessages {
public:
    enum class Kind { Message, Error, Information, Question, SaveQuestion, Input };
    struct Box {
        Kind kind;
        QString text;
        QString title;
    };

    ~ScriptedMessages() override {
        EXPECT_TRUE(m_questionAnswers.empty()) << m_questionAnswers.size() << " question answer(s) unused";
        EXPECT_TRUE(m_saveAnswers.empty()) << m_saveAnswers.size() << " save answer(s) unused";
        EXPECT_TRUE(m_inputAnswers.empty()) << m_inputAnswers.size() << " input answer(s) unused";
    }

    void answerQuestion(bool yes) { m_questionAnswers.push_back(yes); }
    void answerSave(SaveAnswer answer) { m_saveAnswers.push_back(answer); }
    /// No value answers with Cancel.
    void answerInput(std::optional<QString> text) {
        m_inputAnswers.push_back({text.has_value(), text.value_or(QString())});
    }

    void message(const QString& text) override { record(Kind::Message, text); }
    void error(const QString& text) override { record(Kind::Error, text); }
    void information(const QString& text) override { record(Kind::Information, text); }
    bool question(const QString& text, const QString& title = {}) override {
        record(Kind::Question, text, title);
        if (m_questionAnswers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool yes = m_questionAnswers.front();
        m_questionAnswers.pop_front();
        return yes;
    }
    SaveAnswer askToSave(const QString& text, const QString& title = {}) override {
        record(Kind::SaveQuestion, text, title);
        if (m_saveAnswers.empty()) {
            ADD_FAILURE() << "unexpected save question: " << text.toStdString();
            return SaveAnswer::Cancel;
        }
        const SaveAnswer answer = m_saveAnswers.front();
        m_saveAnswers.pop_front();
        return answer;
    }
    std::optional<QString> input(const QString& prompt, const QString& title = {},
                                 const QString& preset = {}) override {
        Q_UNUSED(preset);
        record(Kind::Input, prompt, title);
        if (m_inputAnswers.empty()) {
            ADD_FAILURE() << "unexpected input box: " << prompt.toStdString();
            return std::nullopt;
        }
        const auto [given, text] = m_inputAnswers.front();
        m_inputAnswers.pop_front();
        if (!given)
            return std::nullopt;
        return text;
    }

    /// Every box shown, in order.
    std::vector<Box> boxes;
    /// The text of every box shown, in order.
    QStringList shown;

private:
    void record(Kind kind, const QString& text, const QString& title = {}) {
        boxes.push_back({kind, text, title});
        shown << text;
    }

    std::deque<bool> m_questionAnswers;
    std::deque<SaveAnswer> m_saveAnswers;
    std::deque<std::pair<bool, QString>> m_inputAnswers; // false: Cancel
};

} // namespace mivora::test
