% The README's Octave examples run as written, from the project folder, one after the
% other, and print what the README says they print: each ```octave block is followed by a
% ```text block whose every line starts a line of the block's output, in order. The quick
% start loads the installed package; here the build's functions stand in for it (the
% package itself is installed and called by the test octave.package).
1;

function printed = run_example(example)
  printed = evalc(example);
end

function [code, expected] = examples(text)
  code = regexp(text, '```octave\n(.*?)```', 'tokens');
  expected = regexp(text, '```octave\n.*?```\s*```text\n(.*?)```', 'tokens');
  code = cellfun(@(c) c{1}, code, 'UniformOutput', false);
  expected = cellfun(@(c) strsplit(strtrim(c{1}), "\n"), expected, 'UniformOutput', false);
end

root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
[code, expected] = examples(fileread(fullfile(root, 'README.md')));
assert(numel(code) >= 3 && numel(code) == numel(expected), 'README: %d examples, %d outputs', numel(code), ...
       numel(expected));
assert(! isempty(strfind(code{1}, 'pkg load mexkernels')), 'README: the quick start does not load the package');
code{1} = strrep(code{1}, 'pkg load mexkernels', '');
here = pwd();
cd(root);
restore = onCleanup(@() cd(here));
for k = 1:numel(code)
  printed = strsplit(run_example(code{k}), "\n");
  at = 1;
  for line = expected{k}
    found = find(strncmp(printed(at:end), line{1}, numel(line{1})), 1);
    assert(! isempty(found), 'README example %d: no line "%s" in\n%s', k, line{1}, strjoin(printed, "\n"));
    at = at + found;
  end
end
printf('test_readme: %d examples ran and printed what the README shows\n', numel(code));
