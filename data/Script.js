// Your own functions for the script step (JScript). With the script step on, the new name
// is the value of the replace text as an expression: put meta-expressions in quotes to use
// them as text, for example
//     myName('\t') + '\e'
// Each row is evaluated on its own; keep no state from row to row. Scripts cannot reach
// files, programs or the network, and each evaluation has a time limit.
//
// function myName(title) {
//     return title.charAt(0).toUpperCase() + title.slice(1);
// }
