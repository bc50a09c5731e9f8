% An output, or an input's copy, that Octave has no memory for is the error
% KERNEL:outOfMemory through either layer, its message naming it, and the
% session goes on (see beyond_memory): in a child Octave whose address space
% is limited to 8 GB. Through the MEX files so is an output that fits once
% but not beside the copy Octave makes of it on return, before the work
% (the .oct files hand their outputs over). Under AddressSanitizer, which
% maps more than any such limit, its allocator fails calls for more than
% 8 GB instead; but a failing operator new there ends the process rather
% than throw, and Octave makes a range an array with one, so only the
% output is asked for.
expected = {'mixstep raised mixstep:outOfMemory: mixstep: no memory for output 2 (groupTotals), 1 x 2147483647 doubles', ...
            'rowshare raised rowshare:outOfMemory: rowshare: no memory to make input 4 (weights) an array of 1 x 2147483647'};
names = {'mixstep', 'rowshare'};
[~, ~, kind] = fileparts(which('mixstep'));
if (strcmp(kind, '.mex') && isempty(strfind(getenv('LD_PRELOAD'), 'asan')))
  names{end + 1} = 'mixstep twice';
  expected{end + 1} = ['mixstep raised mixstep:outOfMemory: mixstep: no memory for output 2 (groupTotals), ' ...
                       '1 x 560000000 doubles, twice over: the host copies what a MEX file returns'];
end
if (! isempty(strfind(getenv('LD_PRELOAD'), 'asan')))
  shell = sprintf('ASAN_OPTIONS=%s:allocator_may_return_null=1:max_allocation_size_mb=8192', getenv('ASAN_OPTIONS'));
  names = names(1);
  expected = expected(1);
else
  shell = 'ulimit -v 8000000 &&';
end
setup = sprintf('addpath(''%s''); addpath(''%s'');', fileparts(which('rowshare')), fileparts(mfilename('fullpath')));
quoted = strjoin(cellfun(@(name) ['''' name ''''], names, 'UniformOutput', false), ', ');
text = run_octave_child(sprintf('--eval "%s beyond_memory({%s})"', setup, quoted), 'calls beyond memory', shell);
for k = 1:numel(expected)
  assert(! isempty(strfind(text, expected{k})), 'expected "%s", got:\n%s', expected{k}, text);
end
printf('test_out_of_memory: %s\n', strjoin(expected, '; '));
