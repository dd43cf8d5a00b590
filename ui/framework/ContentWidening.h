#pragma once

class QWidget;

// A long translated text shown whole instead of cut: a dialog's buttons get at least the width of
// their text, and each box of the dialog (a child with a layout, the form's frame) is let grow as
// wide as its content's minimum where its fixed width is narrower.
class ContentWidening
{
public:
    static void widen(QWidget& dialog);
};
