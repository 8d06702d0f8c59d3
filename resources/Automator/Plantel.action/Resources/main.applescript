tell application "Corvel Professional"
  -- New Rows with Dates: the date field's text, its date tokens filled in with
  -- the current date and time, becomes a new row at the end of the front
  -- outline. The host gives the field's contents (strings and tokens) as the
  -- parameter "dateTokens"; the reply is the new row.
  formatTokens {"direct": {"parameter": "dateTokens"}}
  make {"new": "row", "at": {"location": "end", "of": "orderedDocuments[1]/children"}, "withProperties": {"topic": {"result": 1}}}
end
