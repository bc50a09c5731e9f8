% A kernel rebuilt while an Octave prompt holds it, as the build writes it (a
% new file in its place, newer): at the next prompt Octave keeps the old
% file, which goes on working with its threads, and clear NAME loads the
% new one. Each kernel in an interactive Octave of its own, fed its
% commands, calling on four threads in small uneven chunks, from a copy of
% the folder (the files with the library they link).
[folder, ~, ext] = fileparts(which('rowshare'));
copies = tempname();
copyfile(folder, copies);
commands = fullfile(copies, 'commands.m');
restore = onCleanup(@() remove_folder(copies));
calls = parallel_calls(1);
[~, picked] = unique({calls.name});
for c = picked'
  name = calls(c).name;
  file = fullfile(copies, [name ext]);
  lines = {sprintf('addpath(''%s''); addpath(''%s''); addpath(''%s'');', folder, fileparts(mfilename('fullpath')), copies)
           'setenv(''MEXKERNELS_NUM_THREADS'', ''4''); setenv(''MEXKERNELS_TEST_GRAIN'', ''2'');'
           sprintf('c = parallel_calls(1)(%d); outs = {call_named(c.name, c.args, c.nout)};', c)
           sprintf('pause(1.1); copyfile(''%s'', ''%s.new''); movefile(''%s.new'', ''%s'');', ...
                   fullfile(folder, [name ext]), file, file, file)
           'outs{2} = call_named(c.name, c.args, c.nout);'
           sprintf('clear %s', name)
           'outs{3} = call_named(c.name, c.args, c.nout);'
           sprintf('assert(strcmp(which(c.name), ''%s''))', file)
           'for k = 2:3, for j = 1:c.nout, assert_bits(outs{k}{j}, outs{1}{j}, sprintf(''call %d, output %d'', k, j)); end, end'
           'disp(''called'')'};
  fid = fopen(commands, 'w');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
  text = run_octave_child(sprintf('--interactive < "%s"', commands), sprintf('%s rebuilt at the prompt', name));
  assert(isempty(strfind(text, 'error')), '%s rebuilt at the prompt:\n%s', name, text);
  printf('test_reload_at_prompt: %s: %s\n', name, ...
         merge(isempty(strfind(text, 'not reloaded')), 'reloaded', 'the old file kept'));
end
