#pragma once

// What a screen reader is told about a read-only text a person reads (a mail body, a
// signature, an answer): a read-only, selectable static text named as the widget is, whose
// text it reads by character, word, line or paragraph and walks with a caret, as a document.
// Its text is the widget's readable plain text (kit/readable_text.h), one character for each
// position of the text, so the caret and the selection are the widget's own where it has them.
//
//   auto* body = new QLabel;
//   setReadableTextAccess(body);   // before the label's text and name
//   body->setText(text);
//   body->setAccessibleName(QStringLiteral("Testo del messaggio"));

class QWidget;

namespace vellutara {

// For a QTextEdit (a SafeHtmlView does it itself) or a QLabel. Call it before anything asks
// for the widget's accessible interface: before setAccessibleName, and for a label before it is
// given a text, whose notifications already make Qt create and keep one.
void setReadableTextAccess(QWidget* widget);

}  // namespace vellutara
