function ms = interleaved_times(cases, settings, rounds)
  % The ms of each case's run() under each MEXKERNELS_NUM_THREADS setting of SETTINGS ('':
  % unset, the default), the settings of a case back to back and each timed run after an
  % untimed one of the same case and setting, over ROUNDS rounds: ms(round, case, setting).
  % The caller restores the variable.
  ms = zeros(rounds, numel(cases), numel(settings));
  for round = 1:rounds
    for c = 1:numel(cases)
      for t = 1:numel(settings)
        if isempty(settings{t})
          unsetenv('MEXKERNELS_NUM_THREADS');
        else
          setenv('MEXKERNELS_NUM_THREADS', settings{t});
        end
        cases{c}.run();
        ms(round, c, t) = cases{c}.run();
      end
    end
  end
end
