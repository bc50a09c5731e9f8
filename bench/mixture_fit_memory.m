function mixture_fit_memory(which, folder)
  % Prints the peak memory of mixtureInputs and fitMixture (or fitMixture alone, for the
  % generated tables) beyond what this fresh process holds once the data are loaded, in MB;
  % WHICH is 'corpus' (the tables of FOLDER) or 'generated' (1e7 tokens). For
  % bench_mixture_certified, which runs it in a process of its own.
  root = fileparts(fileparts(mfilename('fullpath')));
  addpath(fullfile(root, 'tests', 'octave'));
  if strcmp(which, 'corpus')
    tokens = load(fullfile(folder, 'tokens.txt'));
    tables = num2cell(load(fullfile(folder, 'components.txt')), 1);
    build = @() mixtureInputs(tokens(:, 1), tokens(:, 2), tables);
  else
    [keys, L] = drawn_sparse_mixture(200, 50000, 50000, 0.8, 3);
    build = @() deal(keys, L);
  end
  held = status_kb('VmRSS');
  reset = fopen('/proc/self/clear_refs', 'w');
  fprintf(reset, '5');
  fclose(reset);
  [k, l] = build();
  fit = fitMixture(k, k, l, 'display', 'off');
  printf('%.1f\n', (status_kb('VmHWM') - held) / 1024);
end

function kb = status_kb(field)
  line = regexp(fileread('/proc/self/status'), [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double(line{1});
end
