% The README's example of fitting one's own data runs as written, from the
% project folder, and both fits converge.
1;

% The example in a workspace of its own.
function printed = run_example(example)
  printed = evalc(example);
end

root = fullfile(fileparts(mfilename('fullpath')), '..', '..');
lines = strsplit(fileread(fullfile(root, 'README.md')), "\n");
first = find(strcmp(lines, "    addpath('build/mex')                                    % or: pkg load mexkernels"), 1);
assert(! isempty(first), 'README: no example starting with addpath(''build/mex'')');
last = first - 1 + find(cellfun(@(l) ! isempty(l) && ! strncmp(l, '    ', 4), lines(first:end)), 1) - 1;
example = strjoin(cellfun(@(l) l(min(5, end + 1):end), lines(first:last), 'UniformOutput', false), "\n");
here = pwd();
cd(root);
rand('state', 1);
randn('state', 1);
printed = run_example(example);
cd(here);
for text = {'fitShareModel: converged', 'fitMixture: converged'}
  assert(! isempty(strfind(printed, text{1})), 'README example: no "%s" in\n%s', text{1}, printed);
end
printf('test_readme: the example ran (%d lines)\n', last - first + 1);
