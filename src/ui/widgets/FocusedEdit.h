#pragma once

class QWidget;

// Ends the editing of the focused edit within Area (or anywhere), so that its value is taken: losing
// the focus ends the editing, and an edit takes its value when its editing ends.
void CommitFocusedEdit(QWidget* Area = nullptr);
