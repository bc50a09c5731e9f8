% build_kernels, run at the Octave prompt, builds every MEX function that CMake
% builds, with its help and the fits, exporting mexFunction alone, and gives the
% same bits; run again, it rebuilds only MEX files older than their sources.
root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
addpath(root);
addpath(fullfile(root, 'examples'));
cmake_dir = fileparts(which('rowshare'));
names = sort(regexprep({dir(fullfile(cmake_dir, '*.mex')).name}, '\.mex$', ''));

before = demo_fit_bits();
outdir = tempname();
build_kernels(outdir);
for k = 1:numel(names)
  clear('-f', names{k});
  assert(strcmp(which(names{k}), fullfile(outdir, [names{k} '.mex'])), '%s: not built', names{k});
  assert(exist(fullfile(outdir, [names{k} '.m']), 'file') == 2, '%s: no help beside it', names{k});
  assert_entry_only(fullfile(outdir, [names{k} '.mex']));
end
fits = {dir(fullfile(root, 'fits', '*.m')).name, dir(fullfile(root, 'fits', 'private', '*.m')).name};
copied = {dir(fullfile(outdir, '*.m')).name, dir(fullfile(outdir, 'private', '*.m')).name};
assert(all(ismember(fits, copied)), 'the fits are not beside the MEX files in %s', outdir);
built = sort(regexprep({dir(fullfile(outdir, '*.mex')).name}, '\.mex$', ''));
assert(isequal(built, names), 'built %s, CMake builds %s', strjoin(built, ' '), strjoin(names, ' '));
again = evalc('build_kernels(outdir);');
assert(! isempty(strfind(again, 'built nothing; kept ')) && all(cellfun(@(n) ! isempty(strfind(again, n)), names)), ...
       'a second run did not keep every MEX file:\n%s', again);
assert(isempty(strfind(again, 'compiling')), 'up-to-date MEX files were compiled again:\n%s', again);
stale = names{1};
system(sprintf('touch -d 2000-01-01 "%s"', fullfile(outdir, [stale '.mex'])));
again = evalc('build_kernels(outdir);');
assert(! isempty(strfind(again, sprintf('built %s; kept', stale))), again);
after = demo_fit_bits();
assert(isequal(after, before), 'the demo fit differs between the two builds');
confirm_recursive_rmdir(false);
rmdir(outdir, 's');
printf('test_build_kernels: all passed (%s)\n', strjoin(names, ', '));
