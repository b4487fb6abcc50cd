#!/usr/bin/env bash
# Fails listing every function in the sources whose body runs over the limit (120 lines from the line of its
# opening brace to the line of its closing one). A function that long does several things that want names of
# their own. Lambdas and local classes count toward the function they stand in; tables and other braced
# initializers are data, not functions, and do not count.
#
#   tools/check-function-length.sh [SRC_DIR] [LIMIT]
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
limit=${2:-120}

find "$src" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z | xargs -0 perl -e '
use strict;
use warnings;

my $limit = shift @ARGV;
my $src = shift @ARGV;
my $failed = 0;

# The text with comments, string and character literals and preprocessor lines blanked out; every line
# break stays where it was, so that offsets still give line numbers.
sub stripped {
    my ($text) = @_;
    my $out = "";
    my $n = length $text;
    my $i = 0;
    my $lineStart = 1;
    while ($i < $n) {
        my $c = substr($text, $i, 1);
        my $two = substr($text, $i, 2);
        if ($lineStart && substr($text, $i, 80) =~ /^[ \t]*#/) {
            # A preprocessor line, with its continuations.
            while ($i < $n) {
                my $d = substr($text, $i, 1);
                if ($d eq "\\" && substr($text, $i + 1, 1) eq "\n") { $out .= " \n"; $i += 2; next; }
                last if $d eq "\n";
                $out .= " "; $i++;
            }
            next;
        }
        if ($two eq "//") {
            while ($i < $n && substr($text, $i, 1) ne "\n") { $out .= " "; $i++; }
            next;
        }
        if ($two eq "/*") {
            my $end = index($text, "*/", $i + 2);
            $end = $n - 2 if $end < 0;
            my $comment = substr($text, $i, $end + 2 - $i);
            $comment =~ s/[^\n]/ /g;
            $out .= $comment;
            $i = $end + 2;
            next;
        }
        if ($c eq "\"" || ($c eq "\x27" && !($i > 0 && substr($text, $i - 1, 2) =~ /^[0-9][0-9A-Fa-f]$/))) {
            $out .= " "; $i++;
            while ($i < $n) {
                my $d = substr($text, $i, 1);
                if ($d eq "\\") { $out .= "  "; $i += 2; next; }
                $i++;
                if ($d eq $c) { $out .= " "; last; }
                $out .= $d eq "\n" ? "\n" : " ";
            }
            next;
        }
        $lineStart = $c eq "\n" ? 1 : ($c =~ /[ \t]/ ? $lineStart : 0);
        $out .= $c; $i++;
    }
    return $out;
}

sub lineOf {
    my ($text, $offset) = @_;
    return 1 + (substr($text, 0, $offset) =~ tr/\n//);
}

# The offset of the brace that closes the one at `$open`.
sub closing {
    my ($text, $open) = @_;
    my $depth = 0;
    for (my $i = $open; $i < length $text; $i++) {
        my $c = substr($text, $i, 1);
        $depth++ if $c eq "{";
        if ($c eq "}") { $depth--; return $i if $depth == 0; }
    }
    return length($text) - 1;
}

for my $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    local $/;
    my $text = stripped(<$in>);
    close $in;

    my $headerStart = 0;
    my $i = 0;
    my $n = length $text;
    while ($i < $n) {
        my $c = substr($text, $i, 1);
        if ($c eq ";" || $c eq "}") { $headerStart = $i + 1; $i++; next; }
        if ($c ne "{") { $i++; next; }

        my $header = substr($text, $headerStart, $i - $headerStart);
        (my $flat = $header) =~ s/\s+/ /g;
        $flat =~ s/^ | $//g;
        # A constructor initializer list: a member given its value in braces is part of the header.
        my $initList = $flat =~ /\)\s*(?:noexcept\s*)?:(?!:)/;
        if ($initList && $flat =~ /[\w>]$/) {
            $i = closing($text, $i) + 1;
            next;
        }
        my $function = $initList
            || $flat =~ /\)\s*(?:const|noexcept|override|final|mutable|volatile|&|&&|\s)*(?:->[^{;=]*)?$/;
        # "= {", "= [] {" and "x{...}" are values, whatever they hold.
        $function = 0 if $flat =~ /=/ && $flat !~ /\boperator\b/;
        if ($function) {
            my $end = closing($text, $i);
            my $first = lineOf($text, $i);
            my $lines = lineOf($text, $end) - $first + 1;
            if ($lines > $limit) {
                (my $signature = $flat) =~ s/\)\s*:(?!:).*$/)/;
                my ($name) = $signature =~ /((?:[\w~]+\s*::\s*)*(?:operator\s*[^\s(]+|[\w~]+))\s*\(/;
                $name //= $signature;
                (my $shown = $file) =~ s{^\Q$src\E/?}{};
                print "$shown:$first: $name is $lines lines long (more than $limit)\n";
                $failed = 1;
            }
            $i = $end + 1;
            $headerStart = $i;
            next;
        }
        if ($flat =~ /\b(?:namespace|class|struct|union)\b/ || $flat =~ /^extern\b/ || $flat eq "") {
            # A scope whose functions are looked at one by one (an enum or a table has none).
            if ($flat =~ /\benum\b/) { $i = closing($text, $i) + 1; next; }
            $i++;
            $headerStart = $i;
            next;
        }
        # Data: an initializer, an enum or a table.
        $i = closing($text, $i) + 1;
    }
}
print "No function is longer than $limit lines.\n" unless $failed;
exit $failed;
' "$limit" "$src"
