function cluster_run(varargin)
  % scripts/cluster.sh with the arguments given (host names, signals and process ids of the
  % tests' own making) for the cluster at CLUSTER_STATE.
  words = [{getenv('CLUSTER_SCRIPT')}, varargin, {'--state', getenv('CLUSTER_STATE')}];
  quoted = cellfun(@(w) ["'" strrep(w, "'", "'\\''") "'"], words, 'UniformOutput', false);
  [status, output] = system(strjoin(quoted, ' '));
  if status != 0
    error('test:cluster', 'cluster.sh %s: %s', strjoin(varargin, ' '), output);
  end
end
