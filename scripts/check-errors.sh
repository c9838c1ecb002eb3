#!/usr/bin/env bash
# Fails on an engine error raised by its number instead of its registered name
# (engine/core/base/error_codes.inc): Raise( or RaiseFmt( whose code is a literal number, the
# strict stream functions (ReadStreamChecked, WriteStreamChecked, SeekStreamChecked), the
# compressed stream's SetPositionOrRaise and the table-locks file's Checked called with one,
# and a literal number cast into TVelErrorCode. A number at the raise site can silently take
# a code that already means another failure; a name is registered once, with its text. Also
# refuses an error name made of a text and its number (kErrNilPointerOccured10123): a name
# says the failure, and the registry holds the number. And a number of four or more digits
# passed to a helper that raises the code its caller gives (RaiseCast, the parsers' Expect and
# RaiseToken, GetRoot of an index, the disk table's read-lock wrappers, ...): such a number
# is a raise by number one call away. Likewise a code parameter whose default is a number, a
# choice between codes given by number (cond ? 30124 : 30126), and a function named for a
# code that answers a number.
# Checks the sources under the given folders or files (default: engine). Prints what it
# checked and every offending line; exit status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 0 ]] && set -- engine
exec perl -e '
  use strict;
  use warnings;
  use File::Find;
  my @files;
  for my $root (@ARGV) {
    if (-f $root) { push @files, $root; next }
    -d $root or die "check-errors: no such folder or file: $root\n";
    find({ no_chdir => 1,
           wanted => sub { push @files, $File::Find::name if /\.(?:cpp|h|inc)\z/ } }, $root);
  }
  my $arg = qr/(?:[^;()]|\((?:[^;()]|\([^;()]*\))*\))*/;   # an argument list, nested once
  my $num = qr/\s*-?\d+\s*/;
  # Helpers that take the code their caller raises with: any Raise... helper, the token
  # checks of the parsers, and those of the components, indexes and constraints. The items
  # of the stored schema number their reads and writes in code tables of their own, and
  # RaiseDamaged takes one of those.
  my $helper = qr/(?:Raise(?!Damaged\b)\w+|\w*Expect\w*|NextOrEnd|CheckNotInTransaction|GetRoot
                  |LeafEntry|ParseTable\w*|Wrapped|RunAsBatch|RequiredValue|CaseElseAndEnd
                  |FieldByID|refuse|raise_\w+|Under\w*ReadLock|TVel\w*DatabaseData)/x;
  my @rules = (
    [qr/\b(?:Raise|RaiseFmt)\($num[,)]/,                 "raise by number"],
    [qr/\b(?:Raise|RaiseFmt)\([^,;()]*\?$num:$num,/,     "raise by number"],
    [qr/\b(?:Read|Write)StreamChecked\($arg,$num\)/,      "stream function with a number"],
    [qr/\bSeekStreamChecked\([^,;()]*(?:\([^;()]*\))?,$num,/, "stream function with a number"],
    [qr/\bSetPositionOrRaise\($arg,$num\)/,               "position check with a number"],
    [qr/\bChecked\($num\)/,                               "closed-file check with a number"],
    [qr/static_cast<\s*(?:vel::)?TVelErrorCode\s*>\($num\)/, "number cast into an error code"],
    [qr/\bkErr\w*?[A-Za-z_]\d{3,}\b/,                     "error name made of a number"],
    [qr/\b$helper\((?:$arg,)?\s*-?\d{4,}\s*[,)]/,           "code helper with a number"],
    [qr/\b(?:int32_t|int|TVelErrorCode)\s+\w*code\w*\s*=\s*-?\d{4,}\b/i, "code defaulting to a number"],
    [qr/\?\s*[123]0\d{3}\s*:|\?[^;:?]*:\s*\(?\s*[123]0\d{3}\b/,  "code chosen by number"],
    [qr/\b\w*Code\w*\s*\([^()]*\)\s*(?:const\s*)?\{\s*return\s+-?\d{4,}\s*;/, "code function answering a number"],
  );
  my ($bad, $checked) = (0, 0);
  for my $file (sort @files) {
    open(my $fh, "<", $file) or die "check-errors: cannot read $file\n";
    my $text = do { local $/; <$fh> };
    ++$checked;
    # Comments may quote codes by number.
    (my $code = $text) =~ s{//[^\n]*}{}g;
    for my $rule (@rules) {
      my ($re, $what) = @$rule;
      while ($code =~ /$re/g) {
        my $line = 1 + (substr($code, 0, $-[0]) =~ tr/\n//);
        my ($shown) = (split /\n/, $text)[$line - 1];
        $shown =~ s/^\s+//;
        print "$file:$line: $what: $shown\n";
        ++$bad;
      }
    }
  }
  print "check-errors: $checked files checked for raises by number, $bad found\n";
  exit($bad ? 1 : 0);
' "$@"
