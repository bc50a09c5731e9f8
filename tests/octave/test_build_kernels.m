% build_kernels, run at the Octave prompt, builds every function that CMake
% builds, with its help and the fits, exporting its entry point alone, and
% gives the same bits, on the library beside the files, which has the CMake
% build's name (the same sources); run again, it rebuilds only files older
% than their sources. By default it builds the .oct and the MEX files, and
% Octave calls the .oct files; with 'mex' the MEX files alone. Run with the
% entry points of the kind it builds on the path.
root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
addpath(root);
addpath(fullfile(root, 'examples'));
[cmake_dir, ~, kind] = fileparts(which('rowshare'));
kind = kind(2:end);
names = sort(regexprep({dir(fullfile(cmake_dir, '*.mex')).name}, '\.mex$', ''));
build = @(outdir) build_kernels(outdir);
built_kinds = {'oct', 'mex'};
if (strcmp(kind, 'mex'))
  build = @(outdir) build_kernels(outdir, 'mex');
  built_kinds = {'mex'};
end

before = demo_fit_bits();
outdir = tempname();
build(outdir);
for k = 1:numel(names)
  clear('-f', names{k});
  assert(strcmp(which(names{k}), fullfile(outdir, [names{k} '.' kind])), '%s: not built', names{k});
  assert(exist(fullfile(outdir, [names{k} '.m']), 'file') == 2, '%s: no help beside it', names{k});
  assert(strcmp(get_help_text(names{k}), get_help_text(fullfile(outdir, [names{k} '.m']))), ...
         '%s: its help differs from %s.m', names{k}, names{k});
  for b = built_kinds
    assert_entry_only(fullfile(outdir, [names{k} '.' b{1}]));
  end
end
fits = {dir(fullfile(root, 'fits', '*.m')).name, dir(fullfile(root, 'fits', 'private', '*.m')).name};
copied = {dir(fullfile(outdir, '*.m')).name, dir(fullfile(outdir, 'private', '*.m')).name};
assert(all(ismember(fits, copied)), 'the fits are not beside the MEX files in %s', outdir);
for b = {'oct', 'mex'}
  built = sort(regexprep({dir(fullfile(outdir, ['*.' b{1}])).name}, ['\.' b{1} '$'], ''));
  expected = {};
  if (ismember(b{1}, built_kinds))
    expected = names;
  end
  assert(isequal(built, expected), 'built .%s files %s, expected %s', b{1}, strjoin(built, ' '), ...
         strjoin(expected, ' '));
end
files = strcat(repmat(names, numel(built_kinds), 1), '.', repmat(built_kinds', 1, numel(names)))(:)';
again = evalc('build(outdir);');
assert(! isempty(strfind(again, 'built nothing; kept ')) && all(cellfun(@(n) ! isempty(strfind(again, n)), files)), ...
       'a second run did not keep every file:\n%s', again);
assert(isempty(strfind(again, 'compiling')), 'up-to-date files were compiled again:\n%s', again);
stale = [names{1} '.' kind];
system(sprintf('touch -d 2000-01-01 "%s"', fullfile(outdir, stale)));
again = evalc('build(outdir);');
assert(! isempty(strfind(again, sprintf('built %s; kept', stale))), again);
after = demo_fit_bits();
assert(isequal(after, before), 'the demo fit differs between the two builds');
[~, library] = fileparts(kernel_library(outdir));
[~, cmake_library] = fileparts(kernel_library(cmake_dir));
assert(strcmp(library, cmake_library), 'the library is %s, CMake''s %s', library, cmake_library);
assert(is_mapped(kernel_library(outdir)) && ! is_mapped(kernel_library(cmake_dir)), ...
       'the files do not run on the library beside them');
confirm_recursive_rmdir(false);
rmdir(outdir, 's');
printf('test_build_kernels: all passed (%s)\n', strjoin(files, ', '));
