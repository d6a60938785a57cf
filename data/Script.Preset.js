// Functions shipped with Vexmoor for the script step. Your own go into Script.js
// (Edit Script); a function defined there again replaces the one here.

// The text with the first letter of every word raised: "the big day" -> "The Big Day".
function ProperCase(text) {
    return String(text).split(' ').map(function (w) {
        return w.length ? w.charAt(0).toUpperCase() + w.slice(1).toLowerCase() : w;
    }).join(' ');
}

// The number n with zeros in front up to width digits: PadNumber(7, 3) -> "007".
function PadNumber(n, width) {
    var s = String(n);
    while (s.length < width)
        s = '0' + s;
    return s;
}

// The text with every run of spaces, "_" and "-" made one separator.
function Squeeze(text, separator) {
    return String(text).replace(/[ _-]+/g, separator);
}
