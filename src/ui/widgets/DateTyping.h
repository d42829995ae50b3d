#pragma once

class QDateTimeEdit;

// A date field typed into as in every date edit: a click selects the part of the date under the mouse
// (day, month or year), so that digits typed replace it instead of being added to what it shows.
void SelectSectionOnClick(QDateTimeEdit* Edit);
