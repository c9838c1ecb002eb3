#!/usr/bin/perl
# One pass over the library sources; see check-includes.sh for the rules it holds.
use strict;
use warnings;
use File::Find;

open(my $cm, '<', 'CMakeLists.txt') or die "check-includes: no CMakeLists.txt\n";
my $text = do { local $/; <$cm> };
my ($list) = $text =~ /^set\(VEL_LIBRARY_DIRS\s+([^)]*)\)/m
  or die "check-includes: no VEL_LIBRARY_DIRS in CMakeLists.txt\n";
my @dirs = split ' ', $list;
my %index;
@index{@dirs} = (0 .. $#dirs);
# App folders the other app folders may include (listed before them, so still downwards).
my ($shared_list) = $text =~ /^set\(VEL_SHARED_APP_DIRS\s+([^)]*)\)/m;
my %shared_app = map { $_ => 1 } split ' ', ($shared_list // '');

# The library (index) a repository path belongs to: the longest library folder holding it.
my %lib_cache;
sub library_of {
  my ($path) = @_;
  return $lib_cache{$path} //= do {
    my ($best, $len) = (-1, 0);
    for my $i (0 .. $#dirs) {
      my $d = $dirs[$i];
      if (index($path, "$d/") == 0 && length($d) > $len) { ($best, $len) = ($i, length $d) }
    }
    $best;
  };
}
sub top_of { (split m{/}, $_[0])[0] }

my @files;
find({ wanted => sub { push @files, $File::Find::name if /\.(h|cpp)$/ && -f }, no_chdir => 1 },
     grep { -d } @dirs);
@files = sort @files;

my (%source, %bases);
for my $file (@files) {
  open(my $fh, '<', $file) or die "check-includes: $file: $!\n";
  $source{$file} = [<$fh>];
  for (@{ $source{$file} }) {
    $bases{$1} = [$file, $2] if /^\s*class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:\w+::)*(\w+)/;
  }
}

# Widget classes: Qt's widgets and every class derived from one of ours, to a fixed point.
my %widget = map { $_ => 1 } qw(QWidget QDialog QMainWindow QFrame QGroupBox QToolBar
  QMdiArea QMdiSubWindow QScrollArea QAbstractButton QPushButton QLabel QLineEdit
  QComboBox QTableView QTableWidget QTreeView QListView QListWidget QPlainTextEdit
  QTextEdit QTabWidget QStackedWidget QSplitter QDockWidget QStatusBar QMenu QMenuBar);
for (my $grew = 1; $grew;) {
  $grew = 0;
  for my $class (keys %bases) {
    next if $widget{$class} || !$widget{ $bases{$class}[1] };
    $widget{$class} = 1;
    $grew = 1;
  }
}
my %widget_file;
for my $class (keys %bases) {
  next unless $widget{$class} && $class !~ /^Q/;
  (my $stem = $bases{$class}[0]) =~ s/\.(h|cpp)$//;
  $widget_file{"$stem.h"} = $widget_file{"$stem.cpp"} = 1;
}

my $sql = qr/"[^"\n]*\b(SELECT\s|INSERT\s+INTO\b|UPDATE\s+\w+\s+SET\b|DELETE\s+FROM\b|
                         CREATE\s+(?:UNIQUE\s+)?(?:TABLE|INDEX)\b|DROP\s+TABLE\b|ALTER\s+TABLE\b)/x;
my ($failures, $includes, $widget_files) = (0, 0, 0);
for my $file (@files) {
  my $from = library_of($file);
  next if $from < 0;
  my $from_dir = $dirs[$from];
  my $from_top = top_of($from_dir);
  my $is_widget_file = $widget_file{$file};
  $widget_files++ if $is_widget_file;
  my $line = 0;
  for (@{ $source{$file} }) {
    ++$line;
    if ($is_widget_file && $_ =~ $sql) {
      print "$file:$line: SQL text in a file that defines a widget: move it into the window's store\n";
      $failures++;
    }
    next unless /^\s*#\s*include\s*"([^"]+)"/;
    my $target = $1;
    $includes++;
    my $reason = '';
    if ($target =~ m{^(tests|bench)/}) {
      $reason = 'a library includes no test or benchmark code';
    } else {
      my $to = library_of($target);
      next if $to < 0 || $to == $from;
      my $to_dir = $dirs[$to];
      my $to_top = top_of($to_dir);
      if ($to > $from) {
        $reason = "$to_dir is above $from_dir in the layer order";
      } elsif (($from_top eq 'platform' || $from_top eq 'toolkit') && $to_top eq 'app') {
        $reason = "$from_top includes no app header (app -> toolkit -> engine -> platform)";
      } elsif ($from_top eq 'platform' && ($to_top eq 'engine' || $to_top eq 'toolkit')) {
        $reason = "$from_dir sits below the engine and includes nothing above it";
      } elsif ($from_top eq 'engine' && $to_top eq 'toolkit') {
        $reason = 'engine includes no toolkit header (the toolkit stands above it)';
      } elsif ($from_top eq 'engine' && $to_top eq 'app') {
        $reason = 'engine includes no app header';
      } elsif ($from_top eq 'app' && $to_top eq 'app' && !$shared_app{$to_dir}) {
        $reason = 'an app folder includes no other app folder but the shared ones';
      }
    }
    if ($reason) {
      print "$file:$line: #include \"$target\": $reason\n";
      $failures++;
    }
  }
}

printf "check-includes: %d files in %d libraries, %d includes, %d files that define widgets\n",
  scalar @files, scalar @dirs, $includes, $widget_files;
if ($failures) {
  print STDERR "check-includes: $failures line(s) against the rules\n";
  exit 1;
}
print "check-includes: every include follows the layer order; no widget file holds SQL\n";
