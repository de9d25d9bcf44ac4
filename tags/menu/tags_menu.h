// The Tags menu: the commands that act on the whole tag set. Delete Tagged Files
// (which feeds the delete list, so that later imports skip the names), Remove All
// Tags, Edit Tags and Load Tags are here; the download and upload files are
// tags/menu/request_files.h, View Tags is tags/menu/view_tags.h and Output Tags
// to Disk is lists/output_list.h (it shares the output list's entry writer).
//
// Every command but Load Tags starts by showing "No tags" and doing nothing when
// the set is empty.
//
// Status texts: "No tags", "All Tags Removed", "Invalid filename", "Tags file
// loaded", "Maximum Tag Limit Reached" (after the error signal). Questions:
// "Delete all tagged files?", "Add to DELETE File?", "Remove all tags?".
// Activity log: "Files deleted %5d". Fatal exit: 41 when an edited description
// cannot be stored (after "Error adding %-12s " in the log).
#pragma once

// One of the letters of the menu: 'd' Delete Tagged Files, 'l' Create Download
// File, 'r' Remove All Tags, 'o' Create Upload File. Other letters do nothing.
void tag_command(int letter);

// "Delete Tagged Files": a window (screen rows 2 to rows - 3, columns 3-58)
// titled "Tagged File(s)" lists each tagged name the file table holds as
// "%-12s %.40s" and then "Number of tagged files %d"; after Yes to "Delete all
// tagged files?" and the answer to "Add to DELETE File?" (retitled "Deleting
// File(s)") each such record is rewritten with its description as bytes 7, the
// index stepped back onto it and the record deleted; with Yes the name then goes
// into the delete list. The set is emptied and the changes written to disk.
void delete_tagged_files();

// "Remove All Tags": after Yes to "Remove all tags?" the set is emptied.
void remove_all_tags();

// "Edit Tags": each tagged name's description in the editor (" Edit NAME "); a
// changed text is cleaned as the import's steal mode cleans it and stored with
// the two-step rewrite. Esc in the editor keeps that description and ends the
// command.
void edit_tags();

// "Load Tags": "Source Filename" in a window at screen rows 12-14, columns 15-73;
// the name of each line of that file (its first 12 characters in upper case, up
// to the first blank, with its extension coded; lines are read up to 131
// characters, the rest of a longer line is passed over) is tagged when the file
// table holds it, until the set is full.
void load_tags();
