function text = run_octave_child(args, what, shell)
  % Another Octave, octave-cli ARGS, must end within a minute with status 0,
  % having printed "called"; returns what it printed. SHELL, when given, goes
  % before the command (a limit, a variable).
  if (nargin < 3)
    shell = '';
  end
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  [status, text] = system(sprintf('%s timeout 60 "%s" --no-gui --norc --quiet --no-window-system --no-history %s 2>&1', ...
                                  shell, octave, args));
  assert(status == 0, '%s: status %d (124: still running after 60 s)\n%s', what, status, text);
  assert(! isempty(strfind(text, 'called')), '%s: the call did not run\n%s', what, text);
end
